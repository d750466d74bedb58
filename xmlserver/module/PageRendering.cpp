// Rendering the page from the compiled template: whole, or only where the values that changed
// since the page was rendered are shown.
//
// A whole render formats each value that the template refers to once, however often it is
// referred to, writes the literal text and the values' texts into the page, and records where
// each reference's text starts. After values change the page is brought up to date in place:
// a value whose text kept its length is written over at each of its references; when texts
// grew (or shrank) the text behind each changed reference moves along, in one pass over the
// page. Values that grew and shrank in the same change, a new template and a copied module
// render whole.
//
// Every value shows its whole text (a string up to its first zero byte). A page longer than
// kMaxPageLength is not rendered: the page then says so. The page buffers only grow, so a
// render allocates only while pages grow past every page rendered before.
//
// Callers hold tableLock (the host's thread and the server thread render).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "JComponent.h"
#include "NumberText.h"
#include "XServer2.h"

namespace {

constexpr std::size_t kMarkerLength = 2;  // "%s"
constexpr std::size_t kNumberRoom = numbertext::kMaxRealChars;
static_assert(numbertext::kMaxIntChars <= numbertext::kMaxRealChars);
constexpr std::uint16_t kNoValue = XServer2::kNoValue;

// Moves n bytes from from to to, which may overlap. Most texts of a page are a few characters
// long (a number, the literal text between two references), for which a call of memmove costs
// more than the move: every byte of one is loaded before any is stored.
template <std::size_t N>
struct Chunk {
    char bytes[N];
};
template <std::size_t N>
inline void moveEnds(char* to, const char* from, std::size_t n) {
    Chunk<N> head;
    Chunk<N> tail;
    std::memcpy(&head, from, N);
    std::memcpy(&tail, from + n - N, N);
    std::memcpy(to, &head, N);
    std::memcpy(to + n - N, &tail, N);
}
inline void moveText(char* to, const char* from, std::size_t n) {
    if (n > 32) {
        std::memmove(to, from, n);
    } else if (n >= 16) {
        moveEnds<16>(to, from, n);
    } else if (n >= 8) {
        moveEnds<8>(to, from, n);
    } else if (n >= 4) {
        moveEnds<4>(to, from, n);
    } else if (n > 0) {
        const char first = from[0];
        const char middle = from[n / 2];
        const char last = from[n - 1];
        to[0] = first;
        to[n / 2] = middle;
        to[n - 1] = last;
    }
}

// The output whose value a reference of type code type and index shows; kNoValue for a
// reference that shows nothing.
std::uint16_t outputShown(int type, int index) {
    const auto kind = valueKindOf(type);
    if (!kind || index < 0 || index >= XServer2::kValueCount) {
        return kNoValue;
    }
    return static_cast<std::uint16_t>(XServer2::outputOf(index, *kind));
}

// The text of the value on output as the page shows it: a number formatted into room, which
// holds kNumberRoom characters; a string's own characters up to its first zero byte.
std::string_view valueText(const XServer2& module, int output, char* room) {
    const int index = output / 3;
    switch (XServer2::kindOfOutput(output)) {
        case JValueKind::integer:
            return {room, static_cast<std::size_t>(numbertext::formatInt(module.outInts[index], room))};
        case JValueKind::real:
            return {room, static_cast<std::size_t>(numbertext::formatReal(module.outReals[index], room))};
        case JValueKind::string:
            return module.outStrings[index].c_str();
    }
    return {};
}

// Groups the compiled template's references by the output whose value they show, unless they
// are already for this template: the template changes only with a whole change of the page.
void buildReferenceTable(XServer2& module) {
    XServer2::ReferenceTable& table = module.references;
    if (table.builtAt == module.wholePageChangedAt && table.built) {
        return;
    }
    table.builtAt = module.wholePageChangedAt;
    table.built = true;
    const std::size_t count = module.variableTypes.size();
    table.valueOf.resize(count);
    table.firstOf.assign(XServer2::kOutputCount + 1, 0);
    for (std::size_t m = 0; m < count; ++m) {
        const std::uint16_t output = outputShown(module.variableTypes[m], module.variableIndexes[m]);
        table.valueOf[m] = output;
        if (output != kNoValue) {
            ++table.firstOf[output + 1];
        }
    }
    table.shown.clear();
    for (int output = 0; output < XServer2::kOutputCount; ++output) {
        if (table.firstOf[output + 1] > 0) {
            table.shown.push_back(static_cast<std::uint16_t>(output));
        }
        table.firstOf[output + 1] += table.firstOf[output];
    }
    table.byValue.resize(table.firstOf[XServer2::kOutputCount]);
    std::uint32_t next[XServer2::kOutputCount];
    std::copy(table.firstOf.begin(), table.firstOf.end() - 1, next);
    for (std::size_t m = 0; m < count; ++m) {
        if (table.valueOf[m] != kNoValue) {
            table.byValue[next[table.valueOf[m]]++] = static_cast<std::uint32_t>(m);
        }
    }
    table.numberTexts.resize(std::size_t{XServer2::kOutputCount} * kNumberRoom);
}

std::uint32_t referenceCount(const XServer2::ReferenceTable& table, int output) {
    return table.firstOf[output + 1] - table.firstOf[output];
}

// Room for a page of length characters and its zero. At least doubling, so that a page that
// grows a little at each change costs a few allocations, not one per change; never past the
// longest page and its zero.
void makeRoom(std::vector<char>& text, std::size_t length) {
    constexpr std::size_t kSmallest = 4096;
    constexpr std::size_t kRoomLimit = XServer2::kMaxPageLength + 1;
    if (text.size() <= length) {
        text.resize(std::max(length + 1, std::min(std::max(2 * text.size(), kSmallest), kRoomLimit)));
    }
}

void writeOversizeNotice(XServer2::PageBuffer& target) {
    // Written whatever debug holds: the user must learn why the page is not there.
    JComponent::debug(JString(std::string(XServer2::kOversizePage)));
    const std::string_view notice = XServer2::kOversizePage;
    makeRoom(target.text, notice.size());
    std::memcpy(target.text.data(), notice.data(), notice.size());
    target.text[notice.size()] = '\0';
    target.length = notice.size();
    target.laidOut = false;
}

// The whole page of the compiled template and the current values, laid out.
void renderWhole(XServer2& module, XServer2::PageBuffer& target) {
    buildReferenceTable(module);
    XServer2::ReferenceTable& table = module.references;
    const std::size_t count = table.valueOf.size();

    std::string_view texts[XServer2::kOutputCount + 1];  // the last: a reference that shows nothing
    std::uint64_t length = module.compiledTemplate.size() - kMarkerLength * count;
    for (const std::uint16_t output : table.shown) {
        texts[output] = valueText(module, output, table.numberTexts.data() + output * kNumberRoom);
        length += std::uint64_t{referenceCount(table, output)} * texts[output].size();
    }
    if (length > XServer2::kMaxPageLength) {
        writeOversizeNotice(target);
        return;
    }

    makeRoom(target.text, static_cast<std::size_t>(length));
    target.referenceAt.resize(count);
    char* const page = target.text.data();
    char* out = page;
    const char* compiled = module.compiledTemplate.data();
    std::size_t literalStart = 0;
    for (std::size_t m = 0; m < count; ++m) {
        const std::size_t literal = module.markerOffsets[m] - literalStart;
        moveText(out, compiled + literalStart, literal);
        out += literal;
        target.referenceAt[m] = static_cast<std::uint32_t>(out - page);
        const std::string_view text = texts[table.valueOf[m]];
        moveText(out, text.data(), text.size());
        out += text.size();
        literalStart = module.markerOffsets[m] + kMarkerLength;
    }
    const std::size_t tail = module.compiledTemplate.size() - literalStart;
    moveText(out, compiled + literalStart, tail);
    out[tail] = '\0';
    target.length = static_cast<std::size_t>(length);
    for (const std::uint16_t output : table.shown) {
        target.shownLength[output] = static_cast<std::uint32_t>(texts[output].size());
    }
    target.laidOut = true;
}

// The values whose texts in a laid-out page differ from the current ones.
struct Changes {
    bool changed[XServer2::kOutputCount + 1] = {};  // the last: a reference that shows nothing
    std::string_view texts[XServer2::kOutputCount];
    std::uint16_t outputs[XServer2::kOutputCount];
    int count = 0;
    std::int64_t growth = 0;  // of the page's length
    bool grow = false;
    bool shrink = false;
};

void findChanges(XServer2& module, const XServer2::PageBuffer& target, Changes& changes) {
    const XServer2::ReferenceTable& table = module.references;
    for (const std::uint16_t output : table.shown) {
        if (module.valueChangedAt[output] <= target.version) {
            continue;
        }
        const std::string_view text =
            valueText(module, output, module.references.numberTexts.data() + output * kNumberRoom);
        const std::uint32_t shown = target.shownLength[output];
        const char* at = target.text.data() + target.referenceAt[table.byValue[table.firstOf[output]]];
        if (text.size() == shown && std::memcmp(text.data(), at, shown) == 0) {
            continue;  // stored again as it was
        }
        const std::int64_t delta = static_cast<std::int64_t>(text.size()) - shown;
        changes.changed[output] = true;
        changes.texts[output] = text;
        changes.outputs[changes.count++] = output;
        changes.growth += delta * referenceCount(table, output);
        changes.grow = changes.grow || delta > 0;
        changes.shrink = changes.shrink || delta < 0;
    }
}

// Texts that kept their lengths: written over where they stand.
void overwrite(const XServer2& module, XServer2::PageBuffer& target, const Changes& changes) {
    const XServer2::ReferenceTable& table = module.references;
    char* const page = target.text.data();
    for (int c = 0; c < changes.count; ++c) {
        const std::uint16_t output = changes.outputs[c];
        const std::string_view text = changes.texts[output];
        for (std::uint32_t r = table.firstOf[output]; r < table.firstOf[output + 1]; ++r) {
            moveText(page + target.referenceAt[table.byValue[r]], text.data(), text.size());
        }
    }
}

// Texts that grew: from the end, each stretch of text behind a changed reference moves back by
// the growth of the references before it, and the new text goes in front of it. A stretch
// moves into room that the stretches after it have left, so nothing is overwritten unread.
void growInPlace(const XServer2& module, XServer2::PageBuffer& target, const Changes& changes,
                 std::size_t newLength) {
    const XServer2::ReferenceTable& table = module.references;
    makeRoom(target.text, newLength);
    char* const page = target.text.data();
    std::size_t shift = newLength - target.length;
    std::size_t stretchEnd = target.length;
    for (std::size_t m = table.valueOf.size(); m-- > 0;) {
        const std::uint16_t output = table.valueOf[m];
        const std::size_t at = target.referenceAt[m];
        if (changes.changed[output]) {
            const std::size_t stretchStart = at + target.shownLength[output];
            moveText(page + stretchStart + shift, page + stretchStart, stretchEnd - stretchStart);
            const std::string_view text = changes.texts[output];
            shift -= text.size() - target.shownLength[output];
            moveText(page + at + shift, text.data(), text.size());
            stretchEnd = at;
        }
        target.referenceAt[m] = static_cast<std::uint32_t>(at + shift);
    }
}

// Texts that shrank: from the start, each stretch of text before a changed reference moves
// forward by the shrinking of the references before it. A stretch moves into room that the
// stretches before it have left.
void shrinkInPlace(const XServer2& module, XServer2::PageBuffer& target, const Changes& changes) {
    const XServer2::ReferenceTable& table = module.references;
    char* const page = target.text.data();
    std::size_t shift = 0;  // towards the start
    std::size_t stretchStart = 0;
    for (std::size_t m = 0; m < table.valueOf.size(); ++m) {
        const std::uint16_t output = table.valueOf[m];
        const std::size_t at = target.referenceAt[m];
        if (changes.changed[output]) {
            moveText(page + stretchStart - shift, page + stretchStart, at - stretchStart);
            const std::string_view text = changes.texts[output];
            moveText(page + at - shift, text.data(), text.size());
            stretchStart = at + target.shownLength[output];
            target.referenceAt[m] = static_cast<std::uint32_t>(at - shift);
            shift += target.shownLength[output] - text.size();
        } else {
            target.referenceAt[m] = static_cast<std::uint32_t>(at - shift);
        }
    }
    moveText(page + stretchStart - shift, page + stretchStart, target.length - stretchStart);
}

// Brings a page laid out for the compiled template up to the current values: false when it
// cannot be done in place (values that grew and shrank at once, a page past the cap), and the
// page must be rendered whole.
bool renderChanges(XServer2& module, XServer2::PageBuffer& target) {
    Changes changes;
    findChanges(module, target, changes);
    if (changes.count == 0) {
        return true;
    }
    if (changes.grow && changes.shrink) {
        return false;
    }
    const std::int64_t newLength = static_cast<std::int64_t>(target.length) + changes.growth;
    if (newLength > static_cast<std::int64_t>(XServer2::kMaxPageLength)) {
        return false;
    }
    if (changes.grow) {
        growInPlace(module, target, changes, static_cast<std::size_t>(newLength));
    } else if (changes.shrink) {
        shrinkInPlace(module, target, changes);
    } else {
        overwrite(module, target, changes);
    }
    for (int c = 0; c < changes.count; ++c) {
        const std::uint16_t output = changes.outputs[c];
        target.shownLength[output] = static_cast<std::uint32_t>(changes.texts[output].size());
    }
    target.length = static_cast<std::size_t>(newLength);
    target.text[target.length] = '\0';
    return true;
}

}  // namespace

void XServer2::formatVariable(int type, int index, std::string& text) const {
    const std::uint16_t output = outputShown(type, index);
    if (output == kNoValue) {
        return;
    }
    char room[kNumberRoom];
    text += valueText(*this, output, room);
}

// The page goes into the shown buffer, unless a reply is being sent from it: then into the
// other one, which becomes the shown one.
void XServer2::renderTemplate() {
    const int into = shownPage == lentPage ? 1 - shownPage : shownPage;
    PageBuffer& target = pages[into];
    renderWhole(*this, target);
    target.version = pageVersion;
    shownPage = into;
    trace("ServerOutput:");
    trace(target.text.data());
}

// The buffer rendered into holds a page laid out for this template unless a whole change came
// after it: then only what changed since that page is rendered.
void XServer2::refreshPage() {
    if (pageIsCurrent()) {
        return;
    }
    const int into = shownPage == lentPage ? 1 - shownPage : shownPage;
    PageBuffer& target = pages[into];
    const bool laidOutForTemplate = target.laidOut && target.version >= wholePageChangedAt;
    if (!laidOutForTemplate || !renderChanges(*this, target)) {
        renderWhole(*this, target);
    }
    target.version = pageVersion;
    shownPage = into;
    trace("ServerOutput:");
    trace(target.text.data());
}
