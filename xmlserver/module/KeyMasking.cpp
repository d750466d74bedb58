// The keys of set requests left out of the texts that lines show.
#include "KeyMasking.h"

namespace key_masking {

namespace {

constexpr std::string_view kItem = "key=";
constexpr std::string_view kHidden = "\u2026";

bool endsValue(char c) {
    return c == '&' || c == ' ' || c == '\'' || c == '"' || c == '<' || c == '#' ||
           static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
}

// Whether an item may begin at position at of text: the text's start, or after a separator.
bool itemStarts(std::string_view text, std::size_t at) {
    return at == 0 || text[at - 1] == '?' || text[at - 1] == '&' || text.substr(0, at).ends_with("&amp;");
}

}  // namespace

std::string withKeysHidden(std::string_view text) {
    std::string shown;
    std::size_t copied = 0;
    for (std::size_t at = text.find(kItem); at != std::string_view::npos; at = text.find(kItem, at + 1)) {
        if (at < copied || !itemStarts(text, at)) {
            continue;
        }
        std::size_t end = at + kItem.size();
        while (end < text.size() && !endsValue(text[end])) {
            ++end;
        }
        shown.append(text.substr(copied, at + kItem.size() - copied));
        shown.append(kHidden);
        copied = end;
    }
    shown.append(text.substr(copied));
    return shown;
}

}  // namespace key_masking
