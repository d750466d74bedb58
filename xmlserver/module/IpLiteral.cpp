// IP addresses as text, read as strictly as the system's own address parser reads them.
#include "IpLiteral.h"

#include <cstddef>

namespace ip_literal {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// One to four hex digits, the whole of group.
bool isGroup(std::string_view group) {
    if (group.empty() || group.size() > 4) {
        return false;
    }
    for (const char c : group) {
        if (!isHexDigit(c)) {
            return false;
        }
    }
    return true;
}

// The groups of one side of a "::" (or of the whole address without one), separated by ":":
// their count, or -1 when one is no group. The last may be IPv4 (counted as two) when
// lastMayBeIpv4; an empty side has none.
int countGroups(std::string_view side, bool lastMayBeIpv4) {
    if (side.empty()) {
        return 0;
    }
    int count = 0;
    for (;;) {
        const std::size_t colon = side.find(':');
        const std::string_view group = side.substr(0, colon);
        if (colon == std::string_view::npos) {
            if (lastMayBeIpv4 && group.find('.') != std::string_view::npos) {
                return isIpv4(group) ? count + 2 : -1;
            }
            return isGroup(group) ? count + 1 : -1;
        }
        if (!isGroup(group)) {
            return -1;
        }
        ++count;
        side.remove_prefix(colon + 1);
    }
}

}  // namespace

bool isIpv4(std::string_view text) {
    int parts = 0;
    for (;;) {
        std::size_t digits = 0;
        int value = 0;
        while (digits < text.size() && isDigit(text[digits])) {
            value = value * 10 + (text[digits] - '0');
            if (++digits > 3) {
                return false;
            }
        }
        if (digits == 0 || value > 255 || (digits > 1 && text[0] == '0')) {
            return false;
        }
        ++parts;
        text.remove_prefix(digits);
        if (text.empty()) {
            return parts == 4;
        }
        if (text[0] != '.' || parts == 4) {
            return false;
        }
        text.remove_prefix(1);
    }
}

bool isIpv6(std::string_view text) {
    constexpr int kGroups = 8;
    const std::size_t gap = text.find("::");
    if (gap == std::string_view::npos) {
        return countGroups(text, true) == kGroups;
    }
    const std::string_view before = text.substr(0, gap);
    const std::string_view after = text.substr(gap + 2);
    // One "::" only, and no third colon beside it.
    if (after.find("::") != std::string_view::npos || after.starts_with(':') || before.ends_with(':')) {
        return false;
    }
    const int head = countGroups(before, false);
    const int tail = countGroups(after, true);
    return head >= 0 && tail >= 0 && head + tail < kGroups;
}

bool isHostLiteral(std::string_view name) {
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']') {
        return isIpv6(name.substr(1, name.size() - 2));
    }
    return isIpv4(name);
}

}  // namespace ip_literal
