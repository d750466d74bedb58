// patchhost's manual page (man 1 patchhost), written from the same tables as --help and the
// console's help, so that the two cannot say different things.
#pragma once

#include <string>

// The page in roff (man macros) for version.
std::string manualPage(const std::string& version);

// text as roff shows it literally: backslashes and hyphens escaped, and a line that would begin
// with a control character ('.' or '\'') made plain text.
std::string roffText(const std::string& text);
