// What a person at a terminal gets beyond what piped input gets: a banner naming help, a
// prompt, and line editing with history where the build has it.
#pragma once

#include <cstdio>
#include <memory>

#include "Console.h"
#include "JComponent.h"
#include "LineEditor.h"
#include "ListenLines.h"

class TerminalConsole {
public:
    // Host thread, once the patch is loaded. terminal is where the person typing the input sees
    // what is for them alone (platform::ConsoleInput::terminalOutput): the banner, the prompt and
    // the line being edited go there, never into standard output or standard error when those
    // are files. Does nothing when terminal is null (no person types the input).
    // With a line editor, every line that patchhost writes to a terminal (console replies, print
    // lines, listen lines, debug lines) goes above the line being typed until this is destroyed;
    // without one, the console and the listen lines write a plain prompt after their lines.
    TerminalConsole(Console& console, ListenLines& listenLines, std::FILE* terminal);
    ~TerminalConsole();
    TerminalConsole(const TerminalConsole&) = delete;
    TerminalConsole& operator=(const TerminalConsole&) = delete;

    // The editor for the host loop, or nullptr.
    LineEditor* editor() const { return lineEditor.get(); }

private:
    std::unique_ptr<LineEditor> lineEditor;
    JComponent::Sink previousDebugSink;
};
