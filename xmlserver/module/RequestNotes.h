// What a request met, in words, for the lines that show requests: the header line it was
// refused for, and for a set request the items it set, with the text they were read from where
// that differs from the value stored, and the ones it passed over, with why. The reply says
// "values set" in every case, as set requests' clients expect; these notes are where a person
// sees what happened.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct RequestNotes {
    std::vector<std::string> applied;     // "i0=12 (from \"12abc\")"
    std::vector<std::string> passedOver;  // "i10=5 (index 0 to 9 only)"
    // Of a refused request: the header line the refusal is for ("Host: studio.lan").
    std::string refusedFor;

    // item: the item's text from its letter to the next "&" or the end. shown: the value stored,
    // as the notes write it; cut: a string value kept shorter than it was sent.
    void noteApplied(std::string_view item, const std::string& shown, bool cut = false);
    // An item that stores nothing (the key's own item is no value and is not noted).
    void notePassedOver(std::string_view item);
};

// The item that begins at at, up to the next "&" or the end of the text.
std::string_view setItemAt(const char* at);
