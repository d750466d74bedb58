// Fuzz target: compiles and renders an arbitrary template with arbitrary output values, and
// checks the compiled text, the tables, the page and the debug lines against a plain model of
// the template syntax that formats numbers with the C library's snprintf; then changes values
// as the module's own stores do and checks each page brought up to date after them.
//
// Input: the template is the text up to the first zero byte; what follows sets output values,
// as records of a kind byte (bits 0 to 4: 0 integer, 1 real, 2 string, modulo 3), an index byte (modulo
// 100) and the value (4 bytes, 8 bytes, or a length byte and that many bytes). The records
// before the first whose kind byte has bit 7 set are the values of the first, whole render;
// the others are changes. After a change whose kind byte has bit 6 set the page is brought up
// to date and checked; with bit 5 set too, while the page shown is lent to a reply, which then
// must stay as it was.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "JComponent.h"
#include "XServer2.h"

namespace {

const std::string kUnknownLine = "Unknown variable referenced in template:";

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "template fuzzer: %s\n", what);
        std::abort();
    }
}

// One value record after the template.
struct Record {
    uint8_t flags = 0;  // the kind byte's bits 5 to 7
    int kind = 0;
    int index = 0;
    int integer = 0;
    double real = 0;
    std::string text;
};

constexpr uint8_t kChangesBegin = 0x80;
constexpr uint8_t kRefreshAfter = 0x40;
constexpr uint8_t kWhileLent = 0x20;

std::vector<Record> readRecords(const uint8_t* data, size_t size) {
    std::vector<Record> records;
    size_t at = 0;
    auto take = [&](void* out, size_t count) {
        if (size - at < count) {
            return false;
        }
        std::memcpy(out, data + at, count);
        at += count;
        return true;
    };
    uint8_t header[2];
    while (take(header, sizeof header)) {
        Record record;
        record.flags = header[0] & (kChangesBegin | kRefreshAfter | kWhileLent);
        record.kind = (header[0] & 0x1f) % 3;
        record.index = header[1] % XServer2::kValueCount;
        bool whole = false;
        switch (record.kind) {
            case 0:
                whole = take(&record.integer, sizeof(int));
                break;
            case 1:
                whole = take(&record.real, sizeof(double));
                break;
            default: {
                uint8_t length = 0;
                whole = take(&length, 1) && size - at >= length;
                if (whole) {
                    record.text.assign(reinterpret_cast<const char*>(data + at), length);
                    at += length;
                }
                break;
            }
        }
        if (!whole) {
            break;
        }
        records.push_back(std::move(record));
    }
    return records;
}

void store(XServer2& module, const Record& record) {
    switch (record.kind) {
        case 0:
            module.outInts[record.index] = record.integer;
            break;
        case 1:
            module.outReals[record.index] = record.real;
            break;
        default:
            module.outStrings[record.index] = JString(record.text);
            break;
    }
}

// The model: the template as a list of literal characters and references.
struct Token {
    bool reference = false;
    char literal = 0;
    int type = 0;  // 0 unknown, 1 integer, 2 real, 3 string
    int index = 0;
};

struct Model {
    std::vector<Token> tokens;
    std::vector<std::string> debugLines;
};

int clampedIndex(const char* text) {
    long long value = std::strtoll(text, nullptr, 10);
    if (value < INT32_MIN) {
        return INT32_MIN;
    }
    if (value > INT32_MAX) {
        return INT32_MAX;
    }
    return static_cast<int>(value);
}

// The type a reference's letter names (1 integer, 2 real, 3 string), 0 for any other character.
int typeOfLetter(char letter) {
    switch (letter) {
        case 'i':
        case 'I':
            return 1;
        case 'r':
        case 'R':
            return 2;
        case 's':
        case 'S':
            return 3;
        default:
            return 0;
    }
}

// The second line of an unknown reference whose "$" is at dollar: "line L, column C: " (a
// column counts UTF-8 characters) and the rest of its line from the character after the "$",
// cut after 80 bytes (never inside a character) with "...".
std::string whereAndRestOfLine(const std::string& text, size_t dollar) {
    const size_t lineStart = dollar == 0 ? std::string::npos : text.rfind('\n', dollar - 1);
    const size_t from = lineStart == std::string::npos ? 0 : lineStart + 1;
    const long line = 1 + std::count(text.begin(), text.begin() + static_cast<long>(from), '\n');
    long column = 1;
    for (size_t k = from; k < dollar; ++k) {
        column += (static_cast<unsigned char>(text[k]) & 0xC0) != 0x80 ? 1 : 0;
    }
    std::string rest = text.substr(std::min(dollar + 1, text.size()));
    rest = rest.substr(0, rest.find_first_of("\r\n"));
    if (rest.size() > 80) {
        size_t cut = 80;
        while (cut > 0 && (static_cast<unsigned char>(rest[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        rest = rest.substr(0, cut) + "...";
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + rest;
}

Model tokenize(const std::string& text) {
    Model model;
    model.tokens.reserve(text.size());
    bool literalNext = false;
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == '\\') {
            literalNext = true;
            ++i;
        } else if (c == '$' && !literalNext) {
            size_t letter = i + 1;
            Token token;
            token.reference = true;
            token.type = typeOfLetter(letter < text.size() ? text[letter] : '\0');
            if (token.type != 0) {
                token.index = clampedIndex(text.c_str() + letter + 1);
            } else {
                model.debugLines.push_back(kUnknownLine);
                model.debugLines.push_back(whereAndRestOfLine(text, i));
            }
            if (letter >= text.size()) {
                break;
            }
            i = letter + 1;
            while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
                ++i;
            }
            model.tokens.push_back(token);
        } else {
            Token token;
            token.literal = c;
            model.tokens.push_back(token);
            literalNext = false;
            ++i;
        }
    }
    return model;
}

std::string valueText(const XServer2& module, const Token& token) {
    if (token.index < 0 || token.index >= XServer2::kValueCount) {
        return "";
    }
    char text[400];
    switch (token.type) {
        case 1:
            std::snprintf(text, sizeof text, "%d", module.outInts[token.index]);
            break;
        case 2:
            std::snprintf(text, sizeof text, "%f", module.outReals[token.index]);
            break;
        case 3:
            return module.outStrings[token.index].c_str();  // up to its first zero byte
        default:
            return "";
    }
    return text;
}

std::string modelPage(const XServer2& module, const Model& model) {
    std::string page;
    for (const Token& token : model.tokens) {
        if (token.reference) {
            page += valueText(module, token);
        } else {
            page += token.literal;
        }
    }
    return page;
}

// Lines written to the debug output during one run.
std::vector<std::string>* capturedLines = nullptr;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool sinkSet = [] {
        JComponent::setDebugSink([](const JString& line) {
            if (capturedLines != nullptr) {
                capturedLines->push_back(line.str());
            }
        });
        return true;
    }();
    (void)sinkSet;

    const char* chars = reinterpret_cast<const char*>(data);
    size_t templateLength = size > 0 ? strnlen(chars, size) : 0;
    std::string text = size > 0 ? std::string(chars, templateLength) : std::string();

    auto module = std::make_unique<XServer2>();
    const std::vector<Record> records =
        templateLength < size ? readRecords(data + templateLength + 1, size - templateLength - 1)
                              : std::vector<Record>();
    size_t firstChange = 0;
    while (firstChange < records.size() && !(records[firstChange].flags & kChangesBegin)) {
        store(*module, records[firstChange++]);
    }
    module->templateText = JString(text);

    std::vector<std::string> lines;
    capturedLines = &lines;
    module->compileTemplate();
    module->renderTemplate();
    capturedLines = nullptr;

    Model model = tokenize(text);
    require(lines == model.debugLines, "debug lines differ");

    // The compiled text, the tables and the page.
    std::string compiled;
    std::vector<int> types;
    std::vector<int> indexes;
    for (const Token& token : model.tokens) {
        if (token.reference) {
            compiled += "%s";
            types.push_back(token.type);
            indexes.push_back(token.type ? token.index : 0);
        } else {
            compiled += token.literal;
        }
    }
    require(compiled == module->compiledTemplate, "compiled text differs");
    require(types == module->variableTypes, "variable types differ");
    require(indexes == module->variableIndexes, "variable indexes differ");
    require(module->markerOffsets.size() == types.size(), "marker count differs");
    require(modelPage(*module, model) == module->page(), "page differs");

    // The changes, each stored and marked as the module's own stores do.
    for (size_t r = firstChange; r < records.size(); ++r) {
        const Record& record = records[r];
        store(*module, record);
        module->valueChanged(static_cast<JValueKind>(record.kind), record.index);
        if (!(record.flags & kRefreshAfter) && r + 1 < records.size()) {
            continue;
        }
        const bool lend = (record.flags & kWhileLent) != 0;
        std::string lentText;
        if (lend) {
            module->lentPage = module->shownPage;
            lentText = module->page();
        }
        module->refreshPage();
        require(modelPage(*module, model) == module->page(), "page brought up to date differs");
        if (lend) {
            require(module->pages[module->lentPage].view() == lentText, "a lent page changed");
            module->lentPage = -1;
        }
    }
    return 0;
}
