// Fuzz target: compiles and renders an arbitrary template with arbitrary output values, and
// checks the compiled text, the tables, the page and the debug lines against a plain model of
// the template syntax.
//
// Input: the template is the text up to the first zero byte; what follows sets output values,
// as records of a kind byte (0 integer, 1 real, 2 string, modulo 3), an index byte (modulo
// 100) and the value (4 bytes, 8 bytes, or a length byte and that many bytes).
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

// Reads the value records after the template into the module's output tables.
void setValues(XServer2& module, const uint8_t* data, size_t size) {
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
        int index = header[1] % XServer2::kValueCount;
        switch (header[0] % 3) {
            case 0:
                if (!take(&module.outInts[index], sizeof(int))) {
                    return;
                }
                break;
            case 1:
                if (!take(&module.outReals[index], sizeof(double))) {
                    return;
                }
                break;
            default: {
                uint8_t length = 0;
                if (!take(&length, 1) || size - at < length) {
                    return;
                }
                module.outStrings[index] =
                    JString(std::string(reinterpret_cast<const char*>(data + at), length));
                at += length;
                break;
            }
        }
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
    if (templateLength < size) {
        setValues(*module, data + templateLength + 1, size - templateLength - 1);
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
    std::string page;
    std::vector<int> types;
    std::vector<int> indexes;
    for (const Token& token : model.tokens) {
        if (token.reference) {
            compiled += "%s";
            types.push_back(token.type);
            indexes.push_back(token.type ? token.index : 0);
            page += valueText(*module, token);
        } else {
            compiled += token.literal;
            page += token.literal;
        }
    }
    require(compiled == module->compiledTemplate, "compiled text differs");
    require(types == module->variableTypes, "variable types differ");
    require(indexes == module->variableIndexes, "variable indexes differ");
    require(module->markerOffsets.size() == types.size(), "marker count differs");
    require(page == module->page(), "page differs");
    return 0;
}
