#include "RequestHeaders.h"

#include <algorithm>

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

namespace {

// What follows the host name in a Host value or an origin's authority: "" or ":PORT", or
// anything else for a value that is neither.
std::string_view afterName(std::string_view value) {
    std::size_t end = 0;
    if (value.starts_with('[')) {
        end = value.find(']');
        end = end == std::string_view::npos ? value.size() : end + 1;
    } else {
        end = std::min(value.find(':'), value.size());
    }
    return value.substr(end);
}

// The port that follows a host name, the default one when none does; -1 when what follows is
// no port number.
long portNumber(std::string_view rest, long defaultPort) {
    if (rest.empty() || rest == ":") {
        return defaultPort;
    }
    if (rest[0] != ':' || rest.size() > 6) {
        return -1;
    }
    long number = 0;
    for (const char c : rest.substr(1)) {
        if (c < '0' || c > '9') {
            return -1;
        }
        number = number * 10 + (c - '0');
    }
    return number <= 65535 ? number : -1;
}

}  // namespace

std::string_view hostPort(std::string_view value) {
    const std::string_view rest = afterName(value);
    return rest.starts_with(':') ? rest.substr(1) : std::string_view();
}

bool originMatchesHost(std::string_view origin, std::string_view hostValue) {
    const size_t scheme = origin.find("://");
    if (scheme == std::string_view::npos) {
        return false;
    }
    const std::string_view schemeName = origin.substr(0, scheme);
    const long defaultPort = equalIgnoringCase(schemeName, "http")    ? 80
                             : equalIgnoringCase(schemeName, "https") ? 443
                                                                      : -1;
    if (defaultPort < 0) {
        return false;
    }
    std::string_view authority = origin.substr(scheme + 3);
    authority = authority.substr(0, authority.find('/'));
    if (authority.empty() || hostName(authority) != hostName(hostValue)) {
        return false;
    }
    const long originPort = portNumber(afterName(authority), defaultPort);
    return originPort >= 0 && originPort == portNumber(afterName(hostValue), defaultPort);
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
