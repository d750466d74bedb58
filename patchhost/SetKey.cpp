// Choosing the set requests' key from patchhost's options.
#include "SetKey.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <random>

#include "PlatformFiles.h"

namespace {

// Exactly 64 characters, so each one picked carries 6 bits; randomSetKey's remainder by 64 depends
// on that count. Each of them also passes urlSafe.
constexpr const char* kUrlSafe = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
// Ends both refusal messages, so it has to change together with the test in urlSafe.
constexpr const char* kKeyCharacters = "letters, digits, '-', '_', '.' and '~' only";
// A key file holds a line, not a document.
constexpr std::size_t kMaxKeyFileBytes = 4096;

// 127.0.0.0/8 or ::1: only this machine reaches such an address.
bool isLoopback(const std::string& address) {
    // rfind with start 0 can match only at the front, which makes it a prefix test. The
    // digits-and-dots test then keeps out a host name such as "127.example", and "localhost" does
    // not count as loopback either.
    return address == "::1" ||
           (address.rfind("127.", 0) == 0 && std::all_of(address.begin(), address.end(), [](char c) {
                return std::isdigit(static_cast<unsigned char>(c)) || c == '.';
            }));
}

// Characters that a query carries as they are and that end no item.
bool urlSafe(const std::string& key) {
    // An empty key is refused here because an empty SetKeyChoice::key means that no key is needed.
    return !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.' || c == '~';
    });
}

// The first line of the file, without its line break; error says why there is none.
std::string keyOfFile(const std::string& path, std::string& error) {
    std::string text;
    const std::string refusal = platform::readPrivateFile(path, kMaxKeyFileBytes, text);
    if (!refusal.empty()) {
        error = "--set-key-file " + path + ": " + refusal;
        return {};
    }
    // Without a line break find gives npos, and substr then takes the whole text.
    std::string key = text.substr(0, text.find('\n'));
    // A file with CRLF line ends leaves the '\r' on the line, where urlSafe would refuse it.
    if (!key.empty() && key.back() == '\r') {
        key.pop_back();
    }
    if (key.empty()) {
        error = "--set-key-file " + path + ": its first line holds no key";
    } else if (!urlSafe(key)) {
        error = "--set-key-file " + path + ": the key takes " + kKeyCharacters;
    }
    // A key with refused characters is still returned, so the caller must look at error before
    // using it.
    return key;
}

// The last step for a key from either option, after urlSafe has accepted it. A short key earns a
// warning but is still used.
SetKeyChoice givenKey(std::string key) {
    SetKeyChoice choice;
    if (key.size() < kShortestGoodKey) {
        choice.warnings.push_back("patchhost: warning: the set key has " + std::to_string(key.size()) +
                                  " characters: a key of fewer than " + std::to_string(kShortestGoodKey) +
                                  " is easily guessed");
    }
    choice.key = std::move(key);
    return choice;
}

}  // namespace

std::string randomSetKey() {
    std::random_device source;  // the system's random source, not a seeded sequence
    std::string key;
    for (int i = 0; i < 32; ++i) {
        // 64 divides the range of the source evenly, so the remainder favours no character; 32
        // picks of 6 bits make the 192 bits.
        key += kUrlSafe[source() % 64];
    }
    return key;
}

SetKeyChoice chooseSetKey(const std::optional<std::string>& option, const std::optional<std::string>& keyFile,
                          const std::string& bindAddress, const std::vector<std::string>& allowedHosts) {
    SetKeyChoice choice;
    if (option && keyFile) {
        choice.error = "--set-key and --set-key-file: give one of them";
        return choice;
    }
    if (keyFile) {
        std::string key = keyOfFile(*keyFile, choice.error);
        // On an error the choice goes back with its key empty and only error set.
        return choice.error.empty() ? givenKey(std::move(key)) : choice;
    }
    if (option) {
        // Tested before urlSafe, which would accept "none" as an ordinary key. In a key file the
        // word has no such meaning: there it is a key of 4 characters, with the warning for short
        // ones.
        if (*option == "none") {
            choice.warnings.push_back(
                "patchhost: warning: --set-key none: every page and program that reaches the servers can set "
                "the "
                "patch's values");
            return choice;
        }
        if (!urlSafe(*option)) {
            choice.error = std::string("--set-key takes ") + kKeyCharacters;
            return choice;
        }
        return givenKey(*option);
    }
    if (!isLoopback(bindAddress) || !allowedHosts.empty()) {
        choice.key = randomSetKey();
        choice.made = true;
    }
    return choice;
}
