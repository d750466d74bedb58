// The template of the HTML page: compiled once when it arrives into the text and tables that
// every page is rendered from (PageRendering.cpp).
//
// A template is literal text with references "$i3", "$R0", "$s12" to output values. Compiling
// turns it into compiledTemplate, the literal text with the marker "%s" for each reference,
// and the tables variableTypes / variableIndexes (one entry per reference, in order); the
// offsets of the markers are kept beside the text, so a "%" written in the template stays
// literal.
//
// A template holds at most kMaxTemplateLength characters; a longer one is refused as a whole.
// Below that nothing is cut: every reference carries its value. An index outside 0 .. 99
// renders as empty text, as does a reference of an unknown type.
//
// Callers hold tableLock (the host's thread compiles), except around setTemplate, which
// takes it.
#include <mutex>
#include <string>

#include "JComponent.h"
#include "NumberText.h"
#include "TemplateGrammar.h"
#include "XServer2.h"

namespace {

// A reference's entry in variableTypes is the type code of its value kind, 0 for none.
constexpr int kNoVariable = 0;
constexpr int kIntType = typeCodeOf(JValueKind::integer);
constexpr int kRealType = typeCodeOf(JValueKind::real);
constexpr int kStringType = typeCodeOf(JValueKind::string);

}  // namespace

void XServer2::setTemplate(const JString& text) {
    if (text.length() > kMaxTemplateLength) {
        // Written whatever debug holds: otherwise the old page would go on being served
        // without a word about why.
        JComponent::debug(JString("templateText refused: " + std::to_string(text.length()) +
                                  " characters, more than the " + std::to_string(kMaxTemplateLength) +
                                  " a template may hold; the previous page stays"));
        return;
    }
    std::lock_guard<JCriticalSection> guard(tableLock);
    templateText = text;
    trace("templateText is:");
    trace(templateText);
    compileTemplate();
    trace(compiledTemplate.c_str());
    renderTemplate();
}

void XServer2::compileTemplate() {
    pageChanged();
    compiledTemplate.clear();
    markerOffsets.clear();
    variableTypes.clear();
    variableIndexes.clear();
    // The compiled text is never longer than the template: a marker replaces at least two
    // characters, an escape one.
    compiledTemplate.reserve(static_cast<size_t>(templateText.length()));

    const char* text = templateText.c_str();
    template_grammar::Positions positions(text);
    template_grammar::read(
        text, [&](char c) { compiledTemplate += c; },
        [&](const template_grammar::Reference& reference) {
            int type = kNoVariable;
            int index = 0;
            parseVariable(type, index, reference.letter);
            if (type == kNoVariable) {
                // Written whatever debug holds: the user must learn of a mistyped reference, and
                // where it is. Only the rest of its line: the rest of a long template, for each
                // mistake, would bury the lines that matter.
                const template_grammar::Positions::Position at = positions.of(text + reference.offset);
                JComponent::debug(JString("Unknown variable referenced in template:"));
                JComponent::debug(JString("line " + std::to_string(at.line) + ", column " +
                                          std::to_string(at.column) + ": " +
                                          template_grammar::restOfLine(reference.letter)));
            }
            if (reference.endsText()) {
                return;  // a "$" at the very end ends the template
            }
            markerOffsets.push_back(static_cast<std::uint32_t>(compiledTemplate.size()));
            compiledTemplate += "%s";
            variableTypes.push_back(type);
            variableIndexes.push_back(index);
        });
}

// Leaves type and index as they were for a letter that names no kind of value.
void XServer2::parseVariable(int& type, int& index, const char* at) {
    switch (*at) {
        case 'i':
        case 'I':
            type = kIntType;
            break;
        case 'r':
        case 'R':
            type = kRealType;
            break;
        case 's':
        case 'S':
            type = kStringType;
            break;
        default:
            return;
    }
    index = numbertext::readInt(at + 1);
}
