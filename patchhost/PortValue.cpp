// Reading and writing the values of ports as text: strict, so that a typo is an error.
#include "PortValue.h"

#include <charconv>
#include <cmath>

// Converts between text and PortValue, with valueKindOf choosing the alternative from a port's
// type code. parseValue takes a text as a whole or returns nothing, and kindDescription gives the
// wording for what such a port expects. formatValue goes the other way and needs no type code,
// since it asks the variant which alternative it holds.
const char* kindDescription(int typeCode) {
    const std::optional<JValueKind> kind = valueKindOf(typeCode);
    if (!kind) {
        return "a value of a type patchhost knows";
    }
    switch (*kind) {
        case JValueKind::integer:
            return "a 32-bit integer";
        case JValueKind::real:
            return "a finite number";
        case JValueKind::string:
            return "a text";
    }
    return "a value of a type patchhost knows";
}

std::optional<PortValue> parseValue(int typeCode, const std::string& text) {
    const char* first = text.data();
    const char* last = first + text.size();
    const std::optional<JValueKind> kind = valueKindOf(typeCode);
    if (!kind) {
        return std::nullopt;
    }
    switch (*kind) {
        case JValueKind::integer: {
            int value = 0;
            auto [end, error] = std::from_chars(first, last, value);
            // from_chars stops at the first character it cannot use, so "12x" leaves end short of
            // last, and "2147483648" sets error because it is out of range. It skips no blanks and
            // takes no leading plus sign.
            if (error != std::errc() || end != last || text.empty()) {
                return std::nullopt;
            }
            return std::optional<PortValue>(std::in_place, std::in_place_type<int>, value);
        }
        case JValueKind::real: {
            double value = 0;
            auto [end, error] = std::from_chars(first, last, value);
            // from_chars also reads "inf" and "nan" as doubles; isfinite turns them away.
            if (error != std::errc() || end != last || text.empty() || !std::isfinite(value)) {
                return std::nullopt;
            }
            return std::optional<PortValue>(std::in_place, std::in_place_type<double>, value);
        }
        case JValueKind::string:
            return std::optional<PortValue>(std::in_place, std::in_place_type<std::string>, text);
    }
    return std::nullopt;
}

std::string formatValue(const PortValue& value) {
    if (const int* i = std::get_if<int>(&value)) {
        return std::to_string(*i);
    }
    if (const double* d = std::get_if<double>(&value)) {
        char buffer[32];
        auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, *d);
        // to_chars writes no terminating null, so the string is built up to end. The shortest form
        // of a double takes at most 24 characters, which the buffer holds.
        return error == std::errc() ? std::string(buffer, end) : std::string("nan");
    }
    return std::get<std::string>(value);
}
