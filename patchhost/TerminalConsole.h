// What a person at a terminal gets beyond what piped input gets: a banner naming help, a
// prompt, and line editing with history where the build has it.
#pragma once

#include <memory>

#include "Console.h"
#include "JComponent.h"
#include "LineEditor.h"
#include "ListenLines.h"

class TerminalConsole {
public:
    // Host thread, once the patch is loaded. Does nothing unless atTerminal (standard input is a
    // terminal, platform::ConsoleInput::isTerminal).
    // With a line editor, every line that patchhost writes (console replies, print lines,
    // listen lines, debug lines) goes above the line being typed until this is destroyed;
    // without one, the console and the listen lines write a plain prompt after their lines.
    TerminalConsole(Console& console, ListenLines& listenLines, bool atTerminal);
    ~TerminalConsole();
    TerminalConsole(const TerminalConsole&) = delete;
    TerminalConsole& operator=(const TerminalConsole&) = delete;

    // The editor for the host loop, or nullptr.
    LineEditor* editor() const { return lineEditor.get(); }

private:
    std::unique_ptr<LineEditor> lineEditor;
    JComponent::Sink previousDebugSink;
};
