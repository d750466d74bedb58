// The template of the HTML page: compiled once when it arrives, rendered for every page.
//
// A template is literal text with references "$i3", "$R0", "$s12" to output values. Compiling
// turns it into compiledTemplate, the literal text with the marker "%s" for each reference,
// and the tables variableTypes / variableIndexes (one entry per reference, in order); the
// offsets of the markers are kept beside the text, so a "%" written in the template stays
// literal. Rendering formats the referenced values into variableTexts and builds serverOutput.
//
// Limits, all inside the fixed buffers: 100 references carry a value (a later one is consumed
// like any other and renders as empty text); the compiled text and the page hold at most 1999
// characters, and each is cut before the first piece that does not fit (a marker whole, page
// text character by character); a value's text holds at most 49 characters; an index outside
// 0 .. 99 renders as empty text.
//
// Callers hold tableLock (the host's thread compiles and renders, the server thread renders).
#include <algorithm>
#include <cstring>

#include "JComponent.h"
#include "NumberText.h"
#include "XServer2.h"

namespace {

constexpr int kTextLimit = XServer2::kTemplateSize - 1;            // characters before the zero
constexpr int kValueTextLimit = XServer2::kVariableTextSize - 1;
constexpr int kMarkerLength = 2;                                    // "%s"

// A reference's entry in variableTypes is the type code of its value kind, 0 for none.
constexpr int kNoVariable = 0;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Writes the text of one value into a slot of kVariableTextSize bytes, zero-terminated, cut to
// kValueTextLimit characters; returns its length. Empty for any other type and for an index
// outside the tables.
int formatValue(const XServer2& module, int type, int index, char* slot) {
    int length = 0;
    const auto kind = valueKindOf(type);
    if (kind && index >= 0 && index < XServer2::kValueCount) {
        switch (*kind) {
            case JValueKind::integer:
                length = numbertext::formatInt(module.outInts[index], slot);
                break;
            case JValueKind::real: {
                char text[numbertext::kMaxRealChars];
                length = std::min(numbertext::formatReal(module.outReals[index], text),
                                  kValueTextLimit);
                // A copy of fixed size is a few moves instead of a call; the zero below ends it.
                std::memcpy(slot, text, kValueTextLimit);
                break;
            }
            case JValueKind::string: {
                const char* text = module.outStrings[index].c_str();
                length = static_cast<int>(strnlen(text, kValueTextLimit));
                std::memcpy(slot, text, static_cast<size_t>(length));
                break;
            }
        }
    }
    slot[length] = '\0';
    return length;
}

// Appends up to length characters to a page of at most kTextLimit characters.
void appendCut(char* page, int& used, const char* text, int length) {
    int taken = std::min(length, kTextLimit - used);
    std::memcpy(page + used, text, static_cast<size_t>(taken));
    used += taken;
}

// Appends a value's text from its slot. While a whole slot fits behind the page, the slot is
// copied in its fixed size (a few moves instead of a call), and only its text counts.
void appendSlot(char* page, int& used, const char* slot, int length) {
    if (used + XServer2::kVariableTextSize <= XServer2::kTemplateSize) {
        std::memcpy(page + used, slot, XServer2::kVariableTextSize);
        used += length;
    } else {
        appendCut(page, used, slot, length);
    }
}

}  // namespace

void XServer2::compileTemplate() {
    compiledTemplate[0] = '\0';
    compiledLength = 0;
    markerCount = 0;
    std::fill(std::begin(variableTypes), std::end(variableTypes), 0);
    std::fill(std::begin(variableIndexes), std::end(variableIndexes), 0);

    int references = 0;
    bool escaped = false;
    bool full = false;  // once a piece did not fit, nothing more is appended

    auto appendLiteral = [&](char c) {
        if (full || compiledLength + 1 > kTextLimit) {
            full = true;
            return;
        }
        compiledTemplate[compiledLength++] = c;
        compiledTemplate[compiledLength] = '\0';
    };
    auto appendMarker = [&] {
        if (full || compiledLength + kMarkerLength > kTextLimit) {
            full = true;
            return;
        }
        markerOffsets[markerCount++] = static_cast<std::uint16_t>(compiledLength);
        compiledTemplate[compiledLength++] = '%';
        compiledTemplate[compiledLength++] = 's';
        compiledTemplate[compiledLength] = '\0';
    };

    const char* at = templateText.c_str();
    while (*at != '\0') {
        if (*at == '\\') {
            escaped = true;
            ++at;
        } else if (*at == '$' && !escaped) {
            ++at;
            // References past the table are classified too (an unknown one still reports),
            // into entries that nothing reads.
            int spareType = kNoVariable;
            int spareIndex = 0;
            bool inTable = references < kVariableCount;
            parseVariable(inTable ? variableTypes[references] : spareType,
                          inTable ? variableIndexes[references] : spareIndex, at);
            if (*at == '\0') {
                break;  // a "$" at the very end ends the template
            }
            ++at;
            while (isDigit(*at)) {
                ++at;
            }
            appendMarker();
            ++references;
        } else {
            appendLiteral(*at);
            escaped = false;
            ++at;
        }
    }
}

void XServer2::parseVariable(int& type, int& index, const char* at) {
    switch (*at) {
        case 'i':
        case 'I':
            type = typeCodeOf(JValueKind::integer);
            break;
        case 'r':
        case 'R':
            type = typeCodeOf(JValueKind::real);
            break;
        case 's':
        case 'S':
            type = typeCodeOf(JValueKind::string);
            break;
        default:
            // Written whatever debug holds: the user must learn of a mistyped reference.
            JComponent::debug(JString("Unknown variable referenced in template:"));
            JComponent::debug(JString(at));
            return;
    }
    index = numbertext::readInt(at + 1);
}

void XServer2::formatVariable(int type, int index, char* text) {
    formatValue(*this, type, index, text);
}

void XServer2::renderTemplate() {
    int lengths[kVariableCount];
    for (int k = 0; k < kVariableCount; ++k) {
        lengths[k] = formatValue(*this, variableTypes[k], variableIndexes[k], variableTexts[k]);
    }

    int used = 0;
    int literalStart = 0;
    for (int m = 0; m < markerCount && used < kTextLimit; ++m) {
        int markerAt = markerOffsets[m];
        appendCut(serverOutput, used, compiledTemplate + literalStart, markerAt - literalStart);
        if (m < kVariableCount) {
            appendSlot(serverOutput, used, variableTexts[m], lengths[m]);
        }
        literalStart = markerAt + kMarkerLength;
    }
    appendCut(serverOutput, used, compiledTemplate + literalStart,
              std::max(compiledLength - literalStart, 0));
    serverOutput[used] = '\0';

    trace("ServerOutput:");
    trace(serverOutput);
}
