// The values that travel along links, as patchhost reads them from text and writes them back.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "JDataType.h"

// An integer, a real or a string: the alternative's index is the value's JValueKind.
using PortValue = std::variant<int, double, std::string>;

// The kind of a value.
inline JValueKind kindOf(const PortValue& value) { return static_cast<JValueKind>(value.index()); }

// What a value for a port of typeCode must be, as messages say it: "a 32-bit integer",
// "a finite number", "a text", or "a value of a type patchhost knows" for an unknown code.
const char* kindDescription(int typeCode);

// Reads text as a value of the port type typeCode. Integers are decimal 32-bit numbers and
// reals finite decimal numbers, each taking the whole text (no blanks, no trailing
// characters); a string is the text as it stands. Returns nothing when the text does not fit.
std::optional<PortValue> parseValue(int typeCode, const std::string& text);

// The value as text: integers in decimal, reals in the shortest form that reads back to the
// same number, strings as they are.
std::string formatValue(const PortValue& value);
