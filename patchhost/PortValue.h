// The values that travel along links, as patchhost reads them from text and writes them back.
#pragma once

#include <optional>
#include <string>
#include <variant>

// An integer, a real or a string, in the host's type codes' order of kinds.
using PortValue = std::variant<int, double, std::string>;

// The kind of value a port of typeCode carries: 0 integer, 1 real, 2 string; -1 for an
// unknown code.
int valueKind(int typeCode);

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
