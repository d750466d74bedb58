// Text from clients, files and users made safe to show on a terminal: control characters
// written as \xNN, and excerpts that keep a message on one readable line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace control_escaping {

// Whether a line feed is kept as it is (multi-line values, debug lines) or escaped too (text
// quoted inside a one-line message).
enum class LineFeeds { keep, escape };

// text with every C0 control character other than a tab (and, when kept, a line feed), every
// DEL and every C1 control written as \xNN, one per byte: no escape sequence reaches a
// terminal and no zero byte cuts the text. A C1 control is U+0080 to U+009F in UTF-8, or a
// byte 0x80 to 0x9F that starts no UTF-8 character (a terminal reading single bytes acts on
// it). Every other character, and every other byte, is kept.
std::string escapeControls(std::string_view text, LineFeeds lineFeeds = LineFeeds::keep);

// text cut to its first maxBytes bytes (never in the middle of a UTF-8 character), its line
// feeds and other controls escaped, and "..." added when it was cut: how a message quotes a
// name or a value of any length.
std::string excerpt(std::string_view text, std::size_t maxBytes);

}  // namespace control_escaping
