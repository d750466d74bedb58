// What the line-editing library (libpatchhost-line-editing.so) hands patchhost: an editor on
// libedit, whose libraries only a person typing at a terminal needs.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "LineEditor.h"

struct LineEditingLibrary {
    // As openLineEditor (LineEditor.h), for a terminal whose TERM names one that can move the
    // cursor. The editor it makes needs the library loaded for as long as it lives.
    std::unique_ptr<LineEditor> (*openLineEditor)(const std::string& prompt, std::FILE* screen);
};

inline constexpr const char* kLineEditingLibraryStem = "patchhost-line-editing";
inline constexpr const char* kLineEditingLibrarySymbol = "patchhost_line_editing_library";

extern "C" {
extern const LineEditingLibrary patchhost_line_editing_library;
}
