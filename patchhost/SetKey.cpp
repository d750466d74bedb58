// Choosing the set requests' key from patchhost's options.
#include "SetKey.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <random>

namespace {

constexpr const char* kUrlSafe = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// 127.0.0.0/8 or ::1: only this machine reaches such an address.
bool isLoopback(const std::string& address) {
    return address == "::1" ||
           (address.rfind("127.", 0) == 0 && std::all_of(address.begin(), address.end(), [](char c) {
                return std::isdigit(static_cast<unsigned char>(c)) || c == '.';
            }));
}

// Characters that a query carries as they are and that end no item.
bool urlSafe(const std::string& key) {
    return !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.' || c == '~';
    });
}

}  // namespace

std::string randomSetKey() {
    std::random_device source;  // the system's random source, not a seeded sequence
    std::string key;
    for (int i = 0; i < 32; ++i) {
        key += kUrlSafe[source() % 64];
    }
    return key;
}

SetKeyChoice chooseSetKey(const std::optional<std::string>& option, const std::string& bindAddress,
                          const std::vector<std::string>& allowedHosts) {
    if (option) {
        if (*option == "none") {
            return {"",
                    "patchhost: warning: --set-key none: every page and program that reaches the servers "
                    "can set the patch's values",
                    ""};
        }
        if (!urlSafe(*option)) {
            return {"", "", "--set-key takes letters, digits, '-', '_', '.' and '~' only"};
        }
        return {*option, "", ""};
    }
    if (isLoopback(bindAddress) && allowedHosts.empty()) {
        return {};
    }
    return {randomSetKey(), "", ""};
}
