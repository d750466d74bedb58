// How patchhost writes its lines to the terminal: each whole, and above the line a person is
// typing while a line editor is in use.
#pragma once

#include <cstdio>
#include <string_view>

class LineEditor;

namespace output_lines {

// Any thread. Writes text (whole lines) to stream and flushes it, through the editor while
// one is set (LineEditor::writeAbove). Writes from different threads never interleave.
void write(std::FILE* stream, std::string_view text);

// Host thread. Sends every later write through editor (nullptr: none), which must stay alive
// until it is replaced. Waits for a write in progress.
void setEditor(LineEditor* editor);

}  // namespace output_lines
