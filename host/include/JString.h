// The host's text: an owned, zero-terminated copy of its characters.
#pragma once

#include <string>
#include <string_view>

#include "JObject.h"

class JString : public JObject {
public:
    JString() = default;
    // mode is accepted for compatibility; every mode copies the text as it is now.
    // A null text gives the empty string.
    JString(const char* text, int mode = 0);
    explicit JString(std::string text) : chars(std::move(text)) {}

    const char* className() const override { return "JString"; }
    JObject* clone() const override;

    bool operator==(const JString& other) const { return chars == other.chars; }
    bool operator==(const char* other) const { return other != nullptr && chars == other; }

    // The zero-terminated characters; valid until the string is next changed or destroyed.
    operator char*() { return chars.data(); }
    operator const char*() const { return chars.c_str(); }
    const char* c_str() const { return chars.c_str(); }

    // Number of characters (bytes) up to the end; an embedded zero byte counts.
    int length() const { return static_cast<int>(chars.size()); }

    const std::string& str() const { return chars; }
    std::string_view view() const { return chars; }

private:
    std::string chars;
};
