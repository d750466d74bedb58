// Numbers read and written as the C library's atoi, atof, "%d" and "%f" do, without their
// undefined behaviour on values out of range and without allocating.
#pragma once

#include <charconv>
#include <cstdlib>
#include <limits>
#include <system_error>

namespace numbertext {

// Longest "%d" text of a 32-bit integer: a sign and ten digits.
constexpr int kMaxIntChars = 11;
// Longest "%f" text of a finite double: a sign, the 309 integer digits of the largest double,
// the point and six decimals.
constexpr int kMaxRealChars = 1 + 309 + 1 + 6;

inline bool isCSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// As atoi reads text: white space skipped, an optional sign, decimal digits up to the first
// other character, 0 when there are none. A value beyond the 32-bit range is clamped to it.
inline int readInt(const char* text) {
    constexpr long long kMin = std::numeric_limits<int>::min();
    constexpr long long kMax = std::numeric_limits<int>::max();
    while (isCSpace(*text)) {
        ++text;
    }
    bool negative = false;
    if (*text == '+' || *text == '-') {
        negative = *text == '-';
        ++text;
    }
    long long magnitude = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        if (magnitude <= -kMin) {  // stop growing once past the range
            magnitude = magnitude * 10 + (*text - '0');
        }
    }
    long long value = negative ? -magnitude : magnitude;
    return static_cast<int>(value < kMin ? kMin : value > kMax ? kMax : value);
}

// As atof reads text (strtod is atof with a defined result for values out of range).
inline double readReal(const char* text) { return std::strtod(text, nullptr); }

// "%d" into out, which holds at least kMaxIntChars characters; returns the length. No zero.
inline int formatInt(int value, char* out) {
    auto result = std::to_chars(out, out + kMaxIntChars, value);
    return result.ec == std::errc() ? static_cast<int>(result.ptr - out) : 0;
}

// "%f" into out, which holds at least kMaxRealChars characters; returns the length. No zero.
// to_chars with a precision formats as printf does in the C locale, infinities and NaNs
// included ("inf", "-nan").
inline int formatReal(double value, char* out) {
    auto result = std::to_chars(out, out + kMaxRealChars, value, std::chars_format::fixed, 6);
    return result.ec == std::errc() ? static_cast<int>(result.ptr - out) : 0;
}

}  // namespace numbertext
