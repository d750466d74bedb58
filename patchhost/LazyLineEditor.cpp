// Line editing through the line-editing library, loaded only when a person types at a
// terminal that can move its cursor, so that piped input and services never load libedit
// (nor the terminal library under it).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "LineEditingLibrary.h"
#include "OutputLines.h"
#include "OwnLibraries.h"

std::unique_ptr<LineEditor> openLineEditor(const std::string& prompt, std::FILE* screen) {
    const char* terminal = std::getenv("TERM");
    if (screen == nullptr || terminal == nullptr || *terminal == '\0' || std::strcmp(terminal, "dumb") == 0) {
        return nullptr;
    }
    std::string error;
    const auto* library = static_cast<const LineEditingLibrary*>(
        ownLibraryEntry(kLineEditingLibraryStem, kLineEditingLibrarySymbol, error));
    if (library == nullptr) {
        output_lines::write(screen, "patchhost: no line editing, the prompt is a plain one: " + error + "\n");
        return nullptr;
    }
    return library->openLineEditor(prompt, screen);
}
