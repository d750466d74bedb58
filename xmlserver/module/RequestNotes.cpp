// The words for what the items of a set request did.
#include "RequestNotes.h"

#include <cstring>

namespace {

// The longest stretch of an item's text a note quotes.
constexpr std::size_t kQuoted = 40;

std::string quoted(std::string_view text) {
    return "\"" +
           (text.size() > kQuoted ? std::string(text.substr(0, kQuoted)) + "\u2026" : std::string(text)) +
           "\"";
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Why an item stores nothing: its letter, then its index, then "=".
const char* whyPassedOver(std::string_view item) {
    const char letter = item[0];
    if (letter != 'i' && letter != 'r' && letter != 's') {
        return letter == 'I' || letter == 'R' || letter == 'S' ? "a lower-case i, r or s first"
                                                               : "not i, r or s";
    }
    if (item.size() < 2 || !isDigit(item[1])) {
        return "no index";
    }
    if (item.size() > 2 && isDigit(item[2])) {
        return "index 0 to 9 only";
    }
    return "no \"=\" after the index";
}

}  // namespace

std::string_view setItemAt(const char* at) {
    const char* end = std::strchr(at, '&');
    return end ? std::string_view(at, static_cast<std::size_t>(end - at)) : std::string_view(at);
}

void RequestNotes::noteApplied(std::string_view item, const std::string& shown, bool cut) {
    const std::string_view sent = item.substr(3);  // after the letter, the digit and "="
    std::string note = std::string(item.substr(0, 3)) + shown;
    if (cut) {
        note += " (cut to " + std::to_string(shown.size()) + " of its " + std::to_string(sent.size()) +
                " characters)";
    } else if (sent != shown) {
        note += " (from " + quoted(sent) + ")";
    }
    applied.push_back(std::move(note));
}

void RequestNotes::notePassedOver(std::string_view item) {
    if (item.empty() || item.starts_with("key=")) {
        return;
    }
    const std::string shown =
        item.size() > kQuoted ? std::string(item.substr(0, kQuoted)) + "\u2026" : std::string(item);
    passedOver.push_back(shown + " (" + whyPassedOver(item) + ")");
}
