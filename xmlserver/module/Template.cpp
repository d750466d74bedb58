// The template of the HTML page: compiled once when it arrives, rendered for every page.
//
// A template is literal text with references "$i3", "$R0", "$s12" to output values. Compiling
// turns it into compiledTemplate, the literal text with the marker "%s" for each reference,
// and the tables variableTypes / variableIndexes (one entry per reference, in order); the
// offsets of the markers are kept beside the text, so a "%" written in the template stays
// literal. Rendering writes the literal text and the referenced values into the page.
//
// A template holds at most kMaxTemplateLength characters; a longer one is refused as a whole.
// Below that nothing is cut: every reference carries its value, and every value shows its
// whole text (a string up to its first zero byte). An index outside 0 .. 99 renders as empty
// text, as does a reference of an unknown type.
//
// A page is kept with the count of changes it was rendered for and rendered again only after
// a change, so most requests send the page as it lies. The page buffers only grow, so a render
// allocates only while pages grow past every page rendered before. A page longer than
// kMaxPageLength is not rendered: the page then says so.
//
// Callers hold tableLock (the host's thread compiles and renders, the server thread renders),
// except around setTemplate, which takes it.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

#include "JComponent.h"
#include "NumberText.h"
#include "TemplateGrammar.h"
#include "XServer2.h"

namespace {

constexpr int kMarkerLength = 2;  // "%s"

// A reference's entry in variableTypes is the type code of its value kind, 0 for none.
constexpr int kNoVariable = 0;
constexpr int kIntType = typeCodeOf(JValueKind::integer);
constexpr int kRealType = typeCodeOf(JValueKind::real);
constexpr int kStringType = typeCodeOf(JValueKind::string);

// Room that any number's text fits in ("%d" texts are shorter than "%f" ones).
constexpr size_t kNumberRoom = numbertext::kMaxRealChars;
static_assert(numbertext::kMaxIntChars <= numbertext::kMaxRealChars);

// One reference's value, looked up before it is written: the room its text needs at most and,
// for a string, the text itself. A reference that shows nothing has no type and no room.
struct Value {
    int type = kNoVariable;
    int index = 0;
    size_t room = 0;
    const char* text = nullptr;
};

Value lookUp(const XServer2& module, int type, int index) {
    if (index < 0 || index >= XServer2::kValueCount) {
        return {};
    }
    switch (type) {
        case kIntType:
        case kRealType:
            return {type, index, kNumberRoom, nullptr};
        case kStringType: {
            const char* text = module.outStrings[index].c_str();
            return {type, index, std::strlen(text), text};
        }
        default:
            return {};
    }
}

// Writes the value's text at out, which has value.room characters of room; returns its end.
char* write(const XServer2& module, const Value& value, char* out) {
    switch (value.type) {
        case kIntType:
            return out + numbertext::formatInt(module.outInts[value.index], out);
        case kRealType:
            return out + numbertext::formatReal(module.outReals[value.index], out);
        case kStringType:
            std::memcpy(out, value.text, value.room);
            return out + value.room;
        default:
            return out;
    }
}

// The page being written into a buffer that only grows: room() makes sure of space for at
// least n more characters behind what was written and one more (the page's zero, and never an
// empty buffer), and hands out where they go. The page is checked against kMaxPageLength before
// each piece, and a number's room is more than its text, so the buffer needs up to kRoomLimit.
class PageWriter {
public:
    static constexpr size_t kRoomLimit = XServer2::kMaxPageLength + kNumberRoom + 1;

    explicit PageWriter(std::vector<char>& pageBuffer) : buffer(pageBuffer) {}

    bool fits(size_t n) const { return used + n <= XServer2::kMaxPageLength; }
    char* room(size_t n) {
        if (buffer.size() - used <= n) [[unlikely]] {
            grow(used + n + 1);
        }
        return buffer.data() + used;
    }
    void wrote(const char* end) { used = static_cast<size_t>(end - buffer.data()); }
    size_t length() const { return used; }
    void restart() { used = 0; }

private:
    // At least doubling, so that a page of a new size costs a few allocations, not one per
    // piece, but never past kRoomLimit. The old text moves with the buffer.
    void grow(size_t needed) {
        constexpr size_t kSmallest = 4096;
        buffer.resize(std::max(needed, std::min(std::max(2 * buffer.size(), kSmallest), kRoomLimit)));
    }

    std::vector<char>& buffer;
    size_t used = 0;
};

// Writes the page of the compiled template and the current values, zero-terminated; false as
// soon as it would pass kMaxPageLength, the page then left unfinished. A number is written
// before its length is known; a page it took past the limit fails at the next piece.
bool writePage(const XServer2& module, PageWriter& page) {
    const char* compiled = module.compiledTemplate.data();
    size_t literalStart = 0;
    for (size_t m = 0; m < module.markerOffsets.size(); ++m) {
        const size_t literal = module.markerOffsets[m] - literalStart;
        const Value value = lookUp(module, module.variableTypes[m], module.variableIndexes[m]);
        const size_t shortest = value.type == kStringType ? value.room : 0;
        if (!page.fits(literal + shortest)) {
            return false;
        }
        char* out = page.room(literal + value.room);
        std::memcpy(out, compiled + literalStart, literal);
        page.wrote(write(module, value, out + literal));
        literalStart = module.markerOffsets[m] + kMarkerLength;
    }
    const size_t tail = module.compiledTemplate.size() - literalStart;
    if (!page.fits(tail)) {
        return false;
    }
    char* out = page.room(tail);
    std::memcpy(out, compiled + literalStart, tail);
    out[tail] = '\0';
    page.wrote(out + tail);
    return true;
}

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

void XServer2::formatVariable(int type, int index, std::string& text) const {
    const Value value = lookUp(*this, type, index);
    const size_t start = text.size();
    text.resize(start + value.room);
    char* end = write(*this, value, text.data() + start);
    text.resize(static_cast<size_t>(end - text.data()));
}

// The page goes into the shown buffer, unless a reply is being sent from it: then into the
// other one, which becomes the shown one.
void XServer2::renderTemplate() {
    const int into = shownPage == lentPage ? 1 - shownPage : shownPage;
    PageBuffer& target = pages[into];
    PageWriter page(target.text);
    if (!writePage(*this, page)) {
        // Written whatever debug holds: the user must learn why the page is not there.
        JComponent::debug(JString(std::string(kOversizePage)));
        page.restart();
        char* out = page.room(kOversizePage.size());
        std::memcpy(out, kOversizePage.data(), kOversizePage.size());
        out[kOversizePage.size()] = '\0';
        page.wrote(out + kOversizePage.size());
    }
    target.length = page.length();
    target.version = pageVersion;
    shownPage = into;

    trace("ServerOutput:");
    trace(target.text.data());
}
