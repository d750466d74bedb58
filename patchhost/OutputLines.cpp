// The one path of patchhost's console lines, print lines, listen lines and debug lines.
#include "OutputLines.h"

#include <mutex>

#include "LineEditor.h"

namespace {

struct Route {
    std::mutex lock;  // held while a line is written, so that lines never interleave
    LineEditor* editor = nullptr;
};

Route& route() {
    static Route shared;
    return shared;
}

}  // namespace

void output_lines::write(std::FILE* stream, std::string_view text) {
    Route& shared = route();
    std::lock_guard<std::mutex> guard(shared.lock);
    if (shared.editor) {
        shared.editor->writeAbove(stream, text);
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

void output_lines::setEditor(LineEditor* editor) {
    Route& shared = route();
    std::lock_guard<std::mutex> guard(shared.lock);
    shared.editor = editor;
}
