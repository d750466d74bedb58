// Line editing and history for a person typing commands at a terminal, and the lines that
// patchhost writes meanwhile, shown above the line being typed.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class LineEditor {
public:
    // What one key did: nothing more to do, the input ended (Ctrl-D on an empty line, or the
    // terminal went), or the command it finished asked to quit.
    enum class Key { taken, inputEnded, quit };

    virtual ~LineEditor() = default;

    // Host thread, when standard input is readable. Takes one key (waiting a moment at most for
    // the rest of a key's escape sequence, never for the next key). A key that finishes a line
    // puts the line in the history, hands it to run (the terminal as it was while run runs)
    // and, unless run returns false, shows a new prompt.
    virtual Key takeKey(const std::function<bool(const std::string& line)>& run) = 0;

    // Any thread. Writes text (whole lines) to stream and flushes it; while a prompt is shown
    // and stream is a terminal, the prompt and what has been typed are taken off the screen
    // first and drawn again after.
    virtual void writeAbove(std::FILE* stream, std::string_view text) = 0;

    // Host thread. Takes the prompt and the typed line off the screen and writes line in their
    // place, as the console's last words: no prompt follows, and keys are no longer taken.
    virtual void close(std::string_view line) = 0;
};

// An editor on standard input, drawing on screen (the terminal the input is typed at), when
// both are terminals that can move the cursor (TERM names one other than "dumb") and the build
// has a line editing library; nullptr otherwise, and the console reads plain lines. Shows the
// prompt.
std::unique_ptr<LineEditor> openLineEditor(const std::string& prompt, std::FILE* screen);
