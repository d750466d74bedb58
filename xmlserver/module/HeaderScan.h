// The header lines of a request read as its chunks arrive, keeping only what the server's
// checks need: the first value of each header below (bounded), whether the blank line that
// ends the header lines has come, and whether the request line names an HTTP version. Memory
// stays the same whatever the size of the header block.
//
// Lines are read as request_headers::find reads a whole text: "\r\n" is one line break, any
// other carriage return or line feed one on its own; a header line is "Name: value" with no
// blank before the colon, the value without the blanks and tabs around it.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

class HeaderScan {
public:
    enum Field { host, origin, secFetchSite, contentLength, transferEncoding };
    static constexpr std::size_t kFieldCount = 5;
    // A longer value is no name or origin that anything allows; it is kept cut, and marked.
    static constexpr std::size_t kMaxValue = 2048;

    // A whole text at once.
    static HeaderScan of(std::string_view text);

    // Reads chunk up to the end of the header lines: the count of its bytes that belong to
    // them (all of it until the blank line comes; the line feed of a final "\r\n" counts).
    std::size_t take(std::string_view chunk);

    bool requestLineEnded() const { return !inRequestLine; }
    // The blank line after the header lines has come; nothing after it is read.
    bool blockEnded() const { return ended; }
    // The request line's third word begins with "HTTP/" (what the value programs send has none).
    bool versioned() const { return versionSeen; }

    // The field's first value, the line still arriving included; nullopt when there is none.
    std::optional<std::string> value(Field field) const;
    // The value was longer than kMaxValue (value() then gives its beginning).
    bool oversized(Field field) const;

private:
    struct Found {
        bool seen = false;
        bool overflow = false;
        std::string text;  // after the leading blanks, trailing ones not yet cut
    };

    void endLine();
    void takeLineByte(char c);
    static std::string trimmedEnd(const std::string& text);

    bool inRequestLine = true;
    bool ended = false;
    bool afterCarriageReturn = false;  // a line feed right after it is the same line break

    // The request line: blanks so far, and the first bytes after its second blank.
    int requestLineBlanks = 0;
    std::string versionStart;
    bool versionSeen = false;

    // The header line arriving.
    std::size_t lineLength = 0;
    std::string name;        // up to the colon, while it may still name a field
    bool nameEnded = false;  // the colon has come
    int lineField = -1;      // the field this line's value goes to, -1 for none
    Found lineValue;

    std::array<Found, kFieldCount> found{};
};
