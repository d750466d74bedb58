// The banner, the prompt and the line editor of a console typed at a terminal.
#include "TerminalConsole.h"

#include <cstdio>
#include <string>

#include "ControlEscaping.h"
#include "OutputLines.h"

namespace {

const char* const kPrompt = "patchhost> ";
const char* const kBanner = "patchhost: type help for the commands, quit or Ctrl-C to stop\n";

}  // namespace

TerminalConsole::TerminalConsole(Console& console, ListenLines& listenLines, std::FILE* terminal) {
    if (!terminal) {
        return;
    }
    output_lines::write(terminal, kBanner);
    lineEditor = openLineEditor(kPrompt, terminal);
    if (!lineEditor) {
        console.setPrompt(kPrompt, terminal);
        listenLines.setPrompt(kPrompt, terminal);
        console.showPrompt();
        return;
    }
    output_lines::setEditor(lineEditor.get());
    // Debug lines come from any thread; they too go above the typed line, escaped as the
    // host's own sink escapes them.
    previousDebugSink = JComponent::setDebugSink([](const JString& line) {
        output_lines::write(stderr, control_escaping::escapeControls(line.str()) + "\n");
    });
}

TerminalConsole::~TerminalConsole() {
    if (!lineEditor) {
        return;
    }
    JComponent::setDebugSink(std::move(previousDebugSink));
    output_lines::setEditor(nullptr);
}
