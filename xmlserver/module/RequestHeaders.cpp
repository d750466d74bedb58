#include "RequestHeaders.h"

namespace request_headers {

namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool isLineBreak(char c) { return c == '\r' || c == '\n'; }

std::string_view trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return text.substr(text.size());  // empty, still within the text
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

namespace {

// Calls visit(line) for each header line in turn, until visit returns true or the blank line
// that ends them comes; true when visit did.
template <typename Visit>
bool eachHeaderLine(std::string_view text, bool& blankLineSeen, Visit visit) {
    size_t at = 0;
    bool requestLine = true;
    blankLineSeen = false;
    while (at < text.size()) {
        size_t end = at;
        while (end < text.size() && !isLineBreak(text[end])) {
            ++end;
        }
        const std::string_view line = text.substr(at, end - at);
        if (!requestLine) {
            if (line.empty()) {
                blankLineSeen = true;  // the blank line that ends the header lines
                return false;
            }
            if (visit(line)) {
                return true;
            }
        }
        requestLine = false;
        // "\r\n" is one line break; any other carriage return or line feed is one on its own.
        at = end + (text.substr(end).starts_with("\r\n") ? 2 : 1);
    }
    return false;
}

}  // namespace

std::optional<std::string_view> find(std::string_view text, std::string_view name) {
    std::optional<std::string_view> value;
    bool blankLineSeen = false;
    eachHeaderLine(text, blankLineSeen, [&](std::string_view line) {
        if (line.size() > name.size() && line[name.size()] == ':' &&
            equalIgnoringCase(line.substr(0, name.size()), name)) {
            value = trimmed(line.substr(name.size() + 1));
            return true;
        }
        return false;
    });
    return value;
}

bool headerBlockEnds(std::string_view text) {
    bool blankLineSeen = false;
    eachHeaderLine(text, blankLineSeen, [](std::string_view) { return false; });
    return blankLineSeen;
}

std::string hostName(std::string_view value) {
    std::string_view name = value;
    if (name.starts_with('[')) {
        const size_t close = name.find(']');
        name = name.substr(0, close == std::string_view::npos ? name.size() : close + 1);
    } else {
        name = name.substr(0, name.find(':'));
    }
    std::string out(name);
    for (char& c : out) {
        c = lower(c);
    }
    return out;
}

std::string originHost(std::string_view origin) {
    const size_t scheme = origin.find("://");
    if (scheme == std::string_view::npos) {
        return {};  // "null" among others
    }
    std::string_view authority = origin.substr(scheme + 3);
    return hostName(authority.substr(0, authority.find('/')));
}

}  // namespace request_headers
