// Checking a page template before it is served: the places where the page will show something
// other than what the template seems to say.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

struct TemplateFinding {
    int line = 0;    // from 1
    int column = 0;  // from 1, in characters
    std::string what;
    bool fault = true;  // false for the escape of a dollar, "\$", which is meant
};

// Every reference of unknown type, every index that names no value, every index read from the
// text after a blank or a sign, every backslash and a zero byte, in the order they stand, each
// saying what the page shows instead.
std::vector<TemplateFinding> checkTemplate(std::string_view text);

// Checks each file, writing "FILE:LINE:COLUMN: what" lines to out, and a line to errors for a
// file that cannot be read. True when no file has a fault and every file was read.
bool checkTemplateFiles(const std::vector<std::string>& paths, std::FILE* out, std::FILE* errors);
