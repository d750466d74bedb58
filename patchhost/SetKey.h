// The key that set requests must carry whenever the patch's servers can be reached by a name
// other than loopback: a page of any other site can make a browser send a set request (an
// image is enough), and browsers mark where such a request comes from only when they send it to
// a loopback or https address.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct SetKeyChoice {
    std::string key;                    // empty: set requests need none
    bool made = false;                  // made here at random: the start line shows it
    std::vector<std::string> warnings;  // lines for standard error
    std::string error;                  // the options give no key (a usage error), or empty
};

// A key shorter than this is easily guessed, and warned of.
constexpr std::size_t kShortestGoodKey = 16;

// option: the value of --set-key, if given ("none" turns the key off); keyFile: that of
// --set-key-file, whose first line is the key (the file must not be readable by every user).
// A key is made at random when neither is given and bindAddress is not loopback (wildcards
// included) or hosts are allowed.
SetKeyChoice chooseSetKey(const std::optional<std::string>& option, const std::optional<std::string>& keyFile,
                          const std::string& bindAddress, const std::vector<std::string>& allowedHosts);

// A key of 192 random bits in 32 characters that a URL carries as they are.
std::string randomSetKey();
