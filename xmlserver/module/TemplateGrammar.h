// The page template's language as the module reads it: literal characters, backslash escapes and
// "$" references. compileTemplate is built on it, and a test holds patchhost's --check-template
// to it (the two live on two sides of the plug-in boundary, so they share no code).
#pragma once

#include <cstddef>
#include <string>

namespace template_grammar {

// A reference: its "$" at offset; letter is the character after it ('\0' when the "$" ends the
// text, which ends the template) and length covers the "$", the letter and the digits that
// directly follow it. What the letter names is parseVariable's (Template.cpp).
struct Reference {
    std::size_t offset;
    const char* letter;
    std::size_t length;
    bool endsText() const { return *letter == '\0'; }
};

// Walks text up to its end, its zero: literal(c) for each character copied into the page,
// reference(r) for each reference. A backslash is never copied and makes the next character
// literal; two in a row are both taken, and the character after them is literal.
template <typename OnLiteral, typename OnReference>
void read(const char* text, OnLiteral&& literal, OnReference&& reference) {
    const char* at = text;
    bool escaped = false;
    while (*at != '\0') {
        if (*at == '\\') {
            escaped = true;
            ++at;
        } else if (*at == '$' && !escaped) {
            const char* start = at++;
            if (*at != '\0') {
                ++at;
                while (*at >= '0' && *at <= '9') {
                    ++at;
                }
            }
            reference(Reference{static_cast<std::size_t>(start - text), start + 1,
                                static_cast<std::size_t>(at - start)});
        } else {
            literal(*at);
            escaped = false;
            ++at;
        }
    }
}

// Lines and columns of places in one text, asked for in increasing order: each question counts
// only from the place asked for before, so the places of a whole text cost one pass over it.
// Lines and columns count from 1; a column counts characters (UTF-8 sequences), not bytes.
class Positions {
public:
    explicit Positions(const char* text) : counted(text) {}
    struct Position {
        int line;
        int column;
    };
    Position of(const char* place) {
        for (; counted < place; ++counted) {
            if (*counted == '\n') {
                ++at.line;
                at.column = 1;
            } else if ((static_cast<unsigned char>(*counted) & 0xC0) != 0x80) {
                ++at.column;
            }
        }
        return at;
    }

private:
    const char* counted;
    Position at{1, 1};
};

// The rest of the line from place on (up to a line feed or a carriage return, not including
// it), cut after kMostShown bytes, never inside a UTF-8 sequence, with "..." marking the cut.
constexpr std::size_t kMostShown = 80;
inline std::string restOfLine(const char* place) {
    std::size_t length = 0;
    while (place[length] != '\0' && place[length] != '\n' && place[length] != '\r' && length <= kMostShown) {
        ++length;
    }
    if (length <= kMostShown) {
        return std::string(place, length);
    }
    length = kMostShown;
    while (length > 0 && (static_cast<unsigned char>(place[length]) & 0xC0) == 0x80) {
        --length;
    }
    return std::string(place, length) + "...";
}

}  // namespace template_grammar
