// A terminal's screen as the bytes written to it leave it, for tests that read what a person
// at a terminal would see: printable ASCII, line feeds and carriage returns, backspaces, and
// the VT100 and xterm sequences that a line editor sends to move the cursor and erase.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class TerminalScreen {
public:
    explicit TerminalScreen(int columns = 80) : width(columns) {}

    void write(std::string_view bytes);

    // Every row written so far (the screen never scrolls anything away), without trailing
    // blanks.
    std::vector<std::string> rows() const;
    // The row the cursor is on.
    std::string cursorRow() const;
    // All rows as one text, a line feed after each, for failure messages.
    std::string text() const;

private:
    void put(char c);
    void control(char c);
    void sequence(char final, const std::vector<int>& parameters);
    std::string& row(std::size_t n);

    int width;
    std::vector<std::string> lines{std::string()};
    std::size_t cursorLine = 0;
    std::size_t column = 0;
    std::string pending;  // an escape sequence not yet complete
};
