// Escaping control characters as \xNN, and cut excerpts, for what reaches a terminal.
#include "ControlEscaping.h"

#include <algorithm>

namespace control_escaping {

namespace {

// How many bytes the UTF-8 character that starts at text[at] takes; 0 when none starts there.
std::size_t utf8Length(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead < 0x80   ? 1
                               : lead < 0xC2 ? 0
                               : lead < 0xE0 ? 2
                               : lead < 0xF0 ? 3
                               : lead < 0xF5 ? 4
                                             : 0;
    if (length == 0 || at + length > text.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) {
            return 0;
        }
    }
    return length;
}

// Whether the character of length bytes at text[at] (length 0: a byte that starts none) is a
// control character that a terminal may act on.
bool isControl(std::string_view text, std::size_t at, std::size_t length, LineFeeds lineFeeds) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (length == 1) {
        if (byte == '\t' || (byte == '\n' && lineFeeds == LineFeeds::keep)) {
            return false;
        }
        return byte < 0x20 || byte == 0x7F;
    }
    if (length == 2) {
        return byte == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0;
    }
    return length == 0 && byte >= 0x80 && byte < 0xA0;
}

}  // namespace

std::string escapeControls(std::string_view text, LineFeeds lineFeeds) {
    static const char kHex[] = "0123456789abcdef";
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = utf8Length(text, at);
        const bool control = isControl(text, at, length, lineFeeds);
        const std::size_t end = at + std::max<std::size_t>(length, 1);
        if (!control) {
            shown.append(text.substr(at, end - at));
            at = end;
            continue;
        }
        for (; at < end; ++at) {
            const auto byte = static_cast<unsigned char>(text[at]);
            shown += "\\x";
            shown += kHex[byte >> 4];
            shown += kHex[byte & 0xF];
        }
    }
    return shown;
}

std::string excerpt(std::string_view text, std::size_t maxBytes) {
    std::size_t cut = text.size();
    if (cut > maxBytes) {
        cut = maxBytes;
        // Back to the start of the character at the cut; a UTF-8 character has at most three
        // continuation bytes, so bytes that are no UTF-8 do not take the excerpt with them.
        while (cut > 0 && maxBytes - cut < 3 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
            --cut;
        }
    }
    std::string shown = escapeControls(text.substr(0, cut), LineFeeds::escape);
    return cut < text.size() ? shown + "..." : shown;
}

}  // namespace control_escaping
