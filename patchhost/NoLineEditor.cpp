// The stand-in for builds without a line editing library: the console reads plain lines.
#include "LineEditor.h"

std::unique_ptr<LineEditor> openLineEditor(const std::string&, std::FILE*) { return nullptr; }
