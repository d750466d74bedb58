// Reading and writing the values of ports as text: strict, so that a typo is an error.
#include "PortValue.h"

#include <charconv>
#include <cmath>

#include "JDataType.h"

int valueKind(int typeCode) {
    if (typeCode == JIntegerData::id) return 0;
    if (typeCode == JRealData::id) return 1;
    if (typeCode == JStringData::id) return 2;
    return -1;
}

const char* kindDescription(int typeCode) {
    switch (valueKind(typeCode)) {
    case 0: return "a 32-bit integer";
    case 1: return "a finite number";
    case 2: return "a text";
    default: return "a value of a type patchhost knows";
    }
}

std::optional<PortValue> parseValue(int typeCode, const std::string& text) {
    const char* first = text.data();
    const char* last = first + text.size();
    switch (valueKind(typeCode)) {
    case 0: {
        int value = 0;
        auto [end, error] = std::from_chars(first, last, value);
        if (error != std::errc() || end != last || text.empty()) return std::nullopt;
        return std::optional<PortValue>(std::in_place, std::in_place_type<int>, value);
    }
    case 1: {
        double value = 0;
        auto [end, error] = std::from_chars(first, last, value);
        if (error != std::errc() || end != last || text.empty() || !std::isfinite(value))
            return std::nullopt;
        return std::optional<PortValue>(std::in_place, std::in_place_type<double>, value);
    }
    case 2:
        return std::optional<PortValue>(std::in_place, std::in_place_type<std::string>, text);
    default:
        return std::nullopt;
    }
}

std::string formatValue(const PortValue& value) {
    if (const int* i = std::get_if<int>(&value)) return std::to_string(*i);
    if (const double* d = std::get_if<double>(&value)) {
        char buffer[32];
        auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, *d);
        return error == std::errc() ? std::string(buffer, end) : std::string("nan");
    }
    return std::get<std::string>(value);
}
