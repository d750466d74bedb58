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

// One reference as the check reads it: where its "$" stands (a byte offset, and the line and
// column of the findings), the type code its letter names (1 integer, 2 real, 3 string; 0 for
// none, and for a "$" that ends the template), the index read after the letter, and whether
// the page shows a value there.
struct TemplateReference {
    std::size_t offset = 0;
    int line = 0;
    int column = 0;
    int type = 0;
    int index = 0;
    bool showsValue = false;
};

struct TemplateReading {
    std::vector<TemplateFinding> findings;
    std::vector<TemplateReference> references;  // in the order they stand
};

// Every reference of unknown type, every index that names no value, every index read from the
// text after a blank or a sign, every backslash and a zero byte, in the order they stand, each
// saying what the page shows instead.
std::vector<TemplateFinding> checkTemplate(std::string_view text);
// The findings, and every reference the check read.
TemplateReading readTemplate(std::string_view text);

// Checks each file, writing "FILE:LINE:COLUMN: what" lines to out, and a line to errors for a
// file that cannot be read. True when no file has a fault and every file was read.
bool checkTemplateFiles(const std::vector<std::string>& paths, std::FILE* out, std::FILE* errors);
