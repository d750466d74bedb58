// Texts that may hold a set request's key, as debug and console lines show them: the value of
// every query item "key=" written as "…", so that a line in a log or on a screen hands the key
// to no one.
#pragma once

#include <string>
#include <string_view>

namespace key_masking {

// text with the value of each item "key=" replaced by "…": an item that begins the text or
// follows "?", "&" or "&amp;" (the help text's way of writing "&"), its value up to the next
// "&", blank, quote, "<", "#" or control character.
std::string withKeysHidden(std::string_view text);

}  // namespace key_masking
