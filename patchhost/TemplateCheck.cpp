// The template check: walks a template as the server compiles it, noting what surprises.
#include "TemplateCheck.h"

#include <utility>

#include "ControlEscaping.h"
#include "MessageText.h"
#include "PlatformFiles.h"

namespace {

// As the server reads templates: the references' value count, and the most it takes.
constexpr int kValueCount = 100;
constexpr std::size_t kMaxTemplateBytes = std::size_t{1} << 20;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The type code a reference's letter names (1 integer, 2 real, 3 string), 0 for none.
int typeOf(char letter) {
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

// Indexed by the code from typeOf. Entry 0 is null, so a reference of type 0 must be dealt with
// before a name is looked up.
const char* const kKindNames[] = {nullptr, "integer", "real", "string"};

std::string quoted(std::string_view text) { return quotedExcerpt(std::string(text)); }

// Walks the text keeping the line and column of where it stands.
class Walk {
public:
    // Keeps a view, not a copy: the template text must outlive the walk.
    explicit Walk(std::string_view templateText) : text(templateText) {}

    // A zero byte ends the walk just as the end of the text does; readTemplate tells the two apart
    // afterwards by comparing at with the size.
    bool atEnd() const { return at >= text.size() || text[at] == '\0'; }
    char current() const { return atEnd() ? '\0' : text[at]; }
    std::size_t position() const { return at; }
    // Moves one byte, and must not be called with at beyond the last byte. UTF-8 continuation
    // bytes (10xxxxxx) leave the column alone, so "é" takes two calls but counts as one column.
    void advance() {
        if (text[at] == '\n') {
            ++line;
            column = 1;
        } else if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) {
            ++column;
        }
        ++at;
    }
    // Takes the place as arguments because the callers have usually walked past the start of what
    // they report.
    void note(int atLine, int atColumn, std::string what, bool fault = true) {
        reading.findings.push_back({atLine, atColumn, std::move(what), fault});
    }

    std::string_view text;
    std::size_t at = 0;
    int line = 1;
    int column = 1;
    TemplateReading reading;
};

// The index as the server reads it after the letter: blanks skipped, a sign, digits.
int readIndex(std::string_view text, std::size_t from, bool& acrossBlankOrSign) {
    // Looks ahead in the text without moving the walk, so blanks, sign and digits read here may
    // still be walked as page text. With no digits the result is 0: "$i" alone means index 0.
    std::size_t at = from;
    while (at < text.size() && isBlank(text[at])) {
        ++at;
    }
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    long long value = 0;
    const std::size_t digits = at;
    // Stops once the value passes 100, which keeps a long run of digits from overflowing: "12345"
    // goes 1, 12, 123 and ends there, already out of range.
    for (; at < text.size() && isDigit(text[at]) && value <= kValueCount; ++at) {
        value = value * 10 + (text[at] - '0');
    }
    // True only if something was skipped and digits followed. For "$i 12" it is true with index
    // 12; for "$i word" it is false with index 0, and nothing is noted.
    acrossBlankOrSign = digits != from && at > digits;
    return static_cast<int>(negative ? -value : value);
}

void checkReference(Walk& walk) {
    const int line = walk.line, column = walk.column;
    const std::size_t start = walk.position();
    // The entry is added before anything is known, so a reference of unknown type is listed too,
    // with index 0 and showsValue false. This C++ reference stays valid because nothing else is
    // appended to references before the function returns; note appends to findings.
    TemplateReference& read = walk.reading.references.emplace_back();
    read.offset = start;
    read.line = line;
    read.column = column;
    walk.advance();  // the "$"
    if (walk.atEnd()) {
        walk.note(line, column,
                  "\"$\" ends the template: a reference of unknown type, which shows nothing "
                  "and writes \"Unknown variable referenced in template:\" to standard error");
        return;
    }
    const char letter = walk.current();
    walk.advance();
    // Only digits directly after the letter belong to the reference. In "$i 12" the walk stops
    // after "$i", and " 12" is then walked as ordinary text.
    while (isDigit(walk.current())) {
        walk.advance();
    }
    const std::string_view reference = walk.text.substr(start, walk.position() - start);
    read.type = typeOf(letter);
    if (read.type == 0) {
        walk.note(line, column,
                  quoted(reference) +
                      " is a reference of unknown type: the page shows nothing there, and "
                      "\"Unknown variable referenced in template:\" goes to standard error");
        return;
    }
    const char* kind = kKindNames[read.type];
    bool across = false;
    // start + 2 skips the "$" and the letter, which is a single byte once typeOf has known it.
    const int index = readIndex(walk.text, start + 2, across);
    read.index = index;
    read.showsValue = index >= 0 && index < kValueCount;
    const std::string what = quoted(reference) + (across ? " takes its index from the text after it" : "");
    // The range is tested before across, so a reference with both faults gives one finding: "$i-5"
    // is reported as integer -5 being no value, with the text it was read from mentioned in the
    // same line.
    if (index < 0 || index >= kValueCount) {
        walk.note(
            line, column,
            what + ": " + kind + " " + std::to_string(index) + " is no value (0 to 99), so it shows nothing");
    } else if (across) {
        walk.note(line, column,
                  what + ": it shows " + kind + " " + std::to_string(index) + ", and that text too");
    }
}

void checkBackslash(Walk& walk) {
    const int line = walk.line, column = walk.column;
    // A whole run of backslashes is taken at once and gives one finding, at the place of the
    // first.
    while (walk.current() == '\\') {
        walk.advance();
    }
    if (walk.atEnd()) {
        walk.note(line, column, "a backslash at the end shows nothing");
        return;
    }
    const std::size_t next = walk.position();
    std::size_t length = 1;
    // Gathers the continuation bytes of the character after the run, so that the finding quotes a
    // whole UTF-8 character and not its first byte.
    while (next + length < walk.text.size() &&
           (static_cast<unsigned char>(walk.text[next + length]) & 0xC0) == 0x80) {
        ++length;
    }
    const std::string_view character = walk.text.substr(next, length);
    // The character is walked past here, so a "$" after a backslash never reaches checkReference:
    // "\$i0" adds no entry to references.
    for (std::size_t i = 0; i < length; ++i) {
        walk.advance();
    }
    // The only finding with fault false: it is listed, but does not make checkTemplateFiles return
    // false.
    if (character == "$") {
        walk.note(line, column, "\"\\$\" shows a dollar sign, as meant", false);
        return;
    }
    walk.note(
        line, column,
        "a backslash is never shown: it shows " + quoted(character) + " (a page cannot hold a backslash)");
}

}  // namespace

std::vector<TemplateFinding> checkTemplate(std::string_view text) { return readTemplate(text).findings; }

// Each turn of the loop moves on by at least one byte, as both checks step over the character that
// chose them. Findings come out in text order because each check notes its own before the walk
// goes on.
TemplateReading readTemplate(std::string_view text) {
    Walk walk(text);
    while (!walk.atEnd()) {
        if (walk.current() == '\\') {
            checkBackslash(walk);
        } else if (walk.current() == '$') {
            checkReference(walk);
        } else {
            walk.advance();
        }
    }
    // The loop ended before the end of the text, which only a zero byte can cause. A "$" or
    // backslash just before that byte gets its own finding as well.
    if (walk.at < text.size()) {
        walk.note(walk.line, walk.column, "a zero byte ends the template: nothing after it is shown");
    }
    // reading is a member of a local, which a return does not move by itself; without std::move
    // both vectors would be copied.
    return std::move(walk.reading);
}

bool checkTemplateFiles(const std::vector<std::string>& paths, std::FILE* out, std::FILE* errors) {
    bool clean = true;
    for (const std::string& path : paths) {
        std::string text;
        const std::string refusal = platform::readRegularFile(path, kMaxTemplateBytes, text);
        if (!refusal.empty()) {
            std::fprintf(errors, "patchhost: %s: cannot be read: %s\n",
                         control_escaping::excerpt(path, path.size()).c_str(), refusal.c_str());
            clean = false;
            // One unreadable file does not end the check: the remaining paths are still read, and
            // the result is false.
            continue;
        }
        for (const TemplateFinding& finding : checkTemplate(text)) {
            const std::string line = path + ":" + std::to_string(finding.line) + ":" +
                                     std::to_string(finding.column) + ": " + finding.what + "\n";
            // The path and the quoted template text may hold control characters, so the assembled
            // line is escaped before it is written.
            std::fputs(control_escaping::escapeControls(line).c_str(), out);
            clean = clean && !finding.fault;
        }
    }
    std::fflush(out);
    return clean;
}
