// The screen model: one string per row, a cursor, and the sequences that move or erase.
#include "TerminalScreen.h"

#include <algorithm>

namespace {

// A parameter of a control sequence, or fallback when it is missing or 0.
int parameter(const std::vector<int>& parameters, std::size_t n, int fallback) {
    // The size is tested first because the list can be empty: write passes no parameters for
    // sequences that begin with '?'.
    return n < parameters.size() && parameters[n] > 0 ? parameters[n] : fallback;
}

// Splits the text at semicolons and skips other characters that are not digits. The list starts
// with one 0, so it is never empty: "12;5" gives {12, 5}, ";5" gives {0, 5} and "" gives {0}.
std::vector<int> parametersOf(std::string_view body) {
    std::vector<int> parameters{0};
    for (char c : body) {
        if (c == ';') {
            parameters.push_back(0);
        } else if (c >= '0' && c <= '9') {
            parameters.back() = parameters.back() * 10 + (c - '0');
        }
    }
    return parameters;
}

}  // namespace

// Adds empty rows until row n exists. The reference holds only until another row is added, since
// the vector may then move its strings.
std::string& TerminalScreen::row(std::size_t n) {
    while (lines.size() <= n) {
        lines.emplace_back();
    }
    return lines[n];
}

// Works byte by byte and keeps an unfinished sequence in pending between calls, so output may be
// cut anywhere, even inside an escape sequence.
void TerminalScreen::write(std::string_view bytes) {
    for (char c : bytes) {
        if (pending.empty() && c != '\x1b') {
            put(c);
            continue;
        }
        pending += c;
        if (pending.size() == 2 && pending[1] != '[') {
            // ESC and one character (keypad modes, character sets): nothing to show. A
            // character set choice, ESC ( B, has one more.
            if (pending[1] != '(' && pending[1] != ')') {
                pending.clear();
            }
            continue;
        }
        if (pending.size() == 3 && (pending[1] == '(' || pending[1] == ')')) {
            pending.clear();
            continue;
        }
        // The size test keeps the '[' of the opening from counting as the final byte, since it
        // lies between '@' and '~' itself.
        if (pending.size() > 2 && c >= '@' && c <= '~') {
            // Leaves out ESC, '[' and the final byte: for ESC [ 1 2 ; 5 H, pending holds 7 bytes
            // and body the 4 of "12;5". It points into pending, which may therefore be cleared
            // only after its use.
            const std::string_view body(pending.data() + 2, pending.size() - 3);
            sequence(c, body.starts_with('?') ? std::vector<int>{} : parametersOf(body));
            pending.clear();
        }
    }
}

void TerminalScreen::put(char c) {
    // The cast matters where char is signed: bytes from 0x80 up would be negative and be taken for
    // control characters. Each such byte fills a column of its own.
    if (static_cast<unsigned char>(c) < 0x20 || c == '\x7f') {
        control(c);
        return;
    }
    if (column >= static_cast<std::size_t>(width)) {  // the wrap waits for the next character
        column = 0;
        ++cursorLine;
    }
    std::string& line = row(cursorLine);
    // The cursor may stand beyond the end of the row after a move, so the gap is filled with
    // blanks.
    if (line.size() <= column) {
        line.resize(column + 1, ' ');
    }
    line[column++] = c;
}

void TerminalScreen::control(char c) {
    switch (c) {
        case '\r':
            column = 0;
            break;
        case '\n':
            ++cursorLine;
            // Creates the row even if nothing is written to it, so that rows() reports it. The
            // column stays as it was; only '\r' resets it.
            row(cursorLine);
            break;
        case '\b':
            column = column > 0 ? column - 1 : 0;
            break;
        case '\t':
            // Goes to the next multiple of 8, but not past the last column: with a width of 80,
            // column 3 goes to 8, and 75 goes to 79 instead of 80.
            column = std::min<std::size_t>((column / 8 + 1) * 8, static_cast<std::size_t>(width) - 1);
            break;
        default:
            break;  // the bell and the rest show nothing
    }
}

void TerminalScreen::sequence(char final, const std::vector<int>& parameters) {
    // A missing or zero count means 1. The 'K' case reads the same parameter again with fallback
    // 0, because there it selects what to erase.
    const auto count = static_cast<std::size_t>(parameter(parameters, 0, 1));
    // Also makes sure that the cursor's row exists. The 'B' case can add rows and so invalidate
    // this reference, and must not use line after that.
    std::string& line = row(cursorLine);
    switch (final) {
        case 'A':
            cursorLine = cursorLine > count ? cursorLine - count : 0;
            break;
        case 'B':
            cursorLine += count;
            row(cursorLine);
            break;
        case 'C':
            column = std::min(column + count, static_cast<std::size_t>(width) - 1);
            break;
        case 'D':
            column = column > count ? column - count : 0;
            break;
        case 'G':
            // The sequence counts columns from 1 and this class from 0; count is at least 1, so
            // the subtraction cannot wrap.
            column = count - 1;
            break;
        case 'K':
            if (parameter(parameters, 0, 0) == 0 && line.size() > column) {
                line.resize(column);
            } else if (parameter(parameters, 0, 0) == 2) {
                line.clear();
            }
            break;
        case 'J':
            if (line.size() > column) {
                line.resize(column);
            }
            // The cursor's row already exists, so this only drops the rows below it.
            lines.resize(cursorLine + 1);
            break;
        case 'P':
            // erase and insert throw when the position is past the end of the string, hence the
            // test here and in the '@' case.
            if (line.size() > column) {
                line.erase(column, count);
            }
            break;
        case '@':
            if (line.size() > column) {
                line.insert(column, count, ' ');
            }
            break;
        default:
            break;  // colours, modes and the like show nothing here
    }
}

std::vector<std::string> TerminalScreen::rows() const {
    std::vector<std::string> shown;
    for (const std::string& line : lines) {
        const std::size_t end = line.find_last_not_of(' ');
        shown.push_back(end == std::string::npos ? "" : line.substr(0, end + 1));
    }
    return shown;
}

std::string TerminalScreen::cursorRow() const {
    const std::vector<std::string> shown = rows();
    return cursorLine < shown.size() ? shown[cursorLine] : "";
}

std::string TerminalScreen::text() const {
    std::string all;
    for (const std::string& line : rows()) {
        all += line + "\n";
    }
    return all;
}
