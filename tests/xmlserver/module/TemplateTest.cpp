// The template: compiling, rendering, the debug lines of unknown references, and every limit.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "SettingsForTests.h"
#include "TestSupport.h"
#include "XServer2.h"

namespace {

// The first of the two debug lines written for an unknown reference; the second gives its line,
// its column and the rest of that line.
const char* const kUnknown = "Unknown variable referenced in template:";

// One template with its expected results. The setter is a plain function pointer, so its lambdas
// can capture nothing, and null leaves the outputs at 0 and empty. The compiled text holds %s
// where a reference stood.
struct TemplateCase {
    std::string name;
    std::string text;
    void (*setValues)(XServer2&);
    std::string page;
    std::string compiled;
    std::vector<std::string> debugLines;
};

std::string repeat(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

// Lets the C library give the expected digits of huge values. The longest case, -1e308, needs a
// sign, 309 digits, a point and 6 decimals, 317 characters, so 400 are enough.
std::string printfReal(double value) {
    char text[400];
    std::snprintf(text, sizeof text, "%f", value);
    return text;
}

// Some results follow from how a reference is read. The type is one byte: a dollar before a
// two-byte character consumes the first byte and leaves the second in the page. In "$i 5" the 5
// selects the value, yet " 5" stays as text; in "$i-1" the index is out of range, so the value is
// empty and "-1" stays. A dollar at the very end writes its debug lines but leaves no marker. In
// the case of 101 references, 100 of three characters each put the unknown one at column 301.
std::vector<TemplateCase> templateCases() {
    // Chosen to straddle 1999 characters: a two-character marker after 1998 letters ends at 2000,
    // and 1997 letters followed by 12345 make a page of 2002.
    const std::string a1998(1998, 'a');
    return {
        {"real with literal text",
         "Temp: $r2 C",
         [](XServer2& m) { m.outReals[2] = 21.5; },
         "Temp: 21.500000 C",
         "Temp: %s C",
         {}},
        {"either case, twice", "$i1,$I1", [](XServer2& m) { m.outInts[1] = -7; }, "-7,-7", "%s,%s", {}},
        {"string, upper case",
         "<$S0>",
         [](XServer2& m) { m.outStrings[0] = JString("hi"); },
         "<hi>",
         "<%s>",
         {}},
        {"no digits is index 0",
         "$s|$R3px",
         [](XServer2& m) {
             // Without digits the index is 0, and digits end at the first other character, so
             // "$R3px" is index 3 followed by the text px.
             m.outStrings[0] = JString("zero");
             m.outReals[3] = -0.1;
         },
         "zero|-0.100000px",
         "%s|%spx",
         {}},
        {"unknown type writes two lines",
         "$x7 left",
         nullptr,
         " left",
         "%s left",
         {kUnknown, "line 1, column 1: x7 left"}},
        // Where it is and the rest of its line, never the rest of the template; a column counts
        // characters, not bytes.
        {"an unknown reference on a later line",
         "<p>\n  \xC3\xA9$x7 left\r\nnext $i0",
         nullptr,
         "<p>\n  \xC3\xA9 left\r\nnext 0",
         "<p>\n  \xC3\xA9%s left\r\nnext %s",
         {kUnknown, "line 2, column 4: x7 left"}},
        {"the rest of a long line is cut",
         "$" + repeat("\xC3\xA9", 60) + "\nend",
         nullptr,
         repeat("\xC3\xA9", 60).substr(1) + "\nend",
         "%s\xA9" + repeat("\xC3\xA9", 59) + "\nend",
         {kUnknown, "line 1, column 1: " + repeat("\xC3\xA9", 40) + "..."}},
        {"unknown type before a reference",
         "$$i1",
         nullptr,
         "i1",
         "%si1",
         {kUnknown, "line 1, column 1: $i1"}},
        {"trailing dollar", "abc$", nullptr, "abc", "abc", {kUnknown, "line 1, column 4: "}},
        {"escaped reference", "\\$i1", nullptr, "$i1", "$i1", {}},
        {"two backslashes", "\\\\$i1", nullptr, "$i1", "$i1", {}},
        {"backslash makes any character literal", "a\\bc\\", nullptr, "abc", "abc", {}},
        {"percent is literal",
         "100% sure $i0",
         [](XServer2& m) { m.outInts[0] = 5; },
         "100% sure 5",
         "100% sure %s",
         {}},
        {"a written %s is not a marker",
         "a%sb$i0%d",
         [](XServer2& m) { m.outInts[0] = 3; },
         "a%sb3%d",
         "a%sb%s%d",
         {}},
        {"blank after the letter", "$i 5", [](XServer2& m) { m.outInts[5] = 9; }, "9 5", "%s 5", {}},
        {"sign after the letter", "[$i-1]", [](XServer2& m) { m.outInts[1] = 9; }, "[-1]", "[%s-1]", {}},
        {"index 150", "[$i150]", nullptr, "[]", "[%s]", {}},
        {"index 99",
         "$i99 $r99 $s99",
         [](XServer2& m) {
             // 99 is the last index that has a value; the case with "$i100" expects nothing in its
             // place.
             m.outInts[99] = 1;
             m.outReals[99] = 2;
             m.outStrings[99] = JString("3");
         },
         "1 2.000000 3",
         "%s %s %s",
         {}},
        {"index beyond 32 bits", "[$i99999999999]", nullptr, "[]", "[%s]", {}},
        {"1e300 renders whole",
         "$r0",
         [](XServer2& m) { m.outReals[0] = 1e300; },
         printfReal(1e300),
         "%s",
         {}},
        {"-1e308 among text",
         "<$r1>",
         [](XServer2& m) { m.outReals[1] = -1e308; },
         "<" + printfReal(-1e308) + ">",
         "<%s>",
         {}},
        {"200-character string renders whole",
         "$s0",
         [](XServer2& m) { m.outStrings[0] = JString(std::string(200, 'q')); },
         std::string(200, 'q'),
         "%s",
         {}},
        {"a string ends at its zero byte",
         "[$s0]",
         [](XServer2& m) { m.outStrings[0] = JString(std::string("ab\0cd", 5)); },
         "[ab]",
         "[%s]",
         {}},
        {"101 references",
         repeat("$i0", 101),
         [](XServer2& m) { m.outInts[0] = 1; },
         std::string(101, '1'),
         repeat("%s", 101),
         {}},
        {"101st unknown reference still reports",
         repeat("$i0", 100) + "$?",
         [](XServer2& m) { m.outInts[0] = 1; },
         std::string(100, '1'),
         repeat("%s", 101),
         {kUnknown, "line 1, column 301: ?"}},
        {"5000-character template",
         std::string(5000, 'a'),
         nullptr,
         std::string(5000, 'a'),
         std::string(5000, 'a'),
         {}},
        {"a marker past 1999 characters",
         a1998 + "$i0b",
         [](XServer2& m) { m.outInts[0] = 5; },
         a1998 + "5b",
         a1998 + "%sb",
         {}},
        {"a value past 1999 characters",
         a1998.substr(1) + "$i0",
         [](XServer2& m) { m.outInts[0] = 12345; },
         a1998.substr(1) + "12345",
         a1998.substr(1) + "%s",
         {}},
        {"values longer than the template",
         repeat("$s0", 50),
         [](XServer2& m) { m.outStrings[0] = JString(std::string(60, 'w')); },
         std::string(3000, 'w'),
         repeat("%s", 50),
         {}},
        {"reference 5000 of an index out of range",
         repeat("$i0", 4999) + "$i100",
         [](XServer2& m) { m.outInts[0] = 2; },
         std::string(4999, '2'),
         repeat("%s", 5000),
         {}},
        {"empty template", "", nullptr, "", "", {}},
    };
}

// Values are set before rendering, and compiling comes first because rendering works from the
// compiled text and its tables. A case without expected debug lines demands silence.
TEST(XServer2Template, CompilesAndRendersEveryCase) {
    for (const TemplateCase& c : templateCases()) {
        SCOPED_TRACE(c.name);
        XServer2 module;
        if (c.setValues != nullptr) {
            c.setValues(module);
        }
        module.templateText = JString(c.text);
        testing_support::DebugCapture capture;  // debug is off: only unknown references write
        module.compileTemplate();
        module.renderTemplate();
        EXPECT_EQ(module.compiledTemplate, c.compiled);
        EXPECT_EQ(module.page(), c.page);
        EXPECT_EQ(capture.lines(), c.debugLines);
        // The three tables run in parallel, one element for each marker. Offsets are needed
        // because a %s written in the template looks the same as a marker in the compiled text.
        EXPECT_EQ(module.variableTypes.size(), module.markerOffsets.size());
        EXPECT_EQ(module.variableIndexes.size(), module.markerOffsets.size());
    }
}

TEST(XServer2Template, TablesHoldTheReferencesInOrder) {
    XServer2 module;
    module.templateText = JString("$i3 $R0 $s12 $q9 $i");
    testing_support::DebugCapture capture;
    module.compileTemplate();
    // 1 integer, 2 real, 3 string, 0 no reference
    EXPECT_EQ(module.variableTypes, (std::vector<int>{1, 2, 3, 0, 1}));
    // The unknown "$q9" gets index 0 in spite of its digit, and the last reference gets 0 because
    // it has no digits.
    EXPECT_EQ(module.variableIndexes, (std::vector<int>{3, 0, 12, 0, 0}));
    // Offsets count in the compiled text, not in the template: each two-character marker and the
    // blank after it advance by 3, although "$s12" is longer than "$i3".
    EXPECT_EQ(module.markerOffsets, (std::vector<std::uint32_t>{0, 3, 6, 9, 12}));
}

TEST(XServer2Template, NewTemplateReplacesTheOldReferences) {
    XServer2 module;
    module.outInts[0] = 4;
    module.templateText = JString("$s1 $s2 $s3 $i0");
    // Leaves four references in the tables. The second compile has to drop them all, or the page
    // would pair its one marker with the type of "$s1".
    module.compileTemplate();
    module.templateText = JString("only $i0");
    module.compileTemplate();
    module.renderTemplate();
    EXPECT_EQ(module.page(), "only 4");
    EXPECT_EQ(module.variableTypes, (std::vector<int>{1}));
    EXPECT_EQ(module.markerOffsets, (std::vector<std::uint32_t>{5}));
}

TEST(XServer2Template, EveryPageShowsTheValuesOfItsMoment) {
    XServer2 module;
    module.templateText = JString("$i0/$s0");
    module.compileTemplate();
    module.renderTemplate();
    EXPECT_EQ(module.page(), "0/");
    module.outInts[0] = 12;
    module.outStrings[0] = JString("x");
    // No second compile is needed, since values are read when the page is rendered.
    module.renderTemplate();
    EXPECT_EQ(module.page(), "12/x");
}

TEST(XServer2Template, RenderWritesThePageWhenDebugIsOn) {
    XServer2 module;
    SettingsForTests::set(module.debug, true);
    module.templateText = JString("v=$i0");
    module.compileTemplate();
    // Starts after compiling, so the lines compared below come from rendering alone.
    testing_support::DebugCapture capture;
    module.renderTemplate();
    EXPECT_EQ(capture.lines(), (std::vector<std::string>{"ServerOutput:", "v=0"}));
}

TEST(XServer2Template, FormatVariableAppendsOneValue) {
    struct Case {
        int type;
        int index;
        std::string text;
    } cases[] = {
        {1, 0, "-2147483648"},
        {2, 0, "2.500000"},
        {3, 0, "s"},
        {0, 0, ""},
        {4, 0, ""},
        {1, 100, ""},
        {2, -1, ""},
        {2, 1, printfReal(-1e300)},
        {3, 1, std::string(3000, 'L')},
    };
    XServer2 module;
    // Written as a subtraction because 2147483648 does not fit an int, and the minus sign is
    // applied only after the literal.
    module.outInts[0] = -2147483647 - 1;
    module.outReals[0] = 2.5;
    module.outStrings[0] = JString("s");
    module.outReals[1] = -1e300;
    module.outStrings[1] = JString(std::string(3000, 'L'));
    for (const Case& c : cases) {
        // The leading x shows that text already there is kept. An unknown type or an index outside
        // the values appends nothing.
        std::string text = "x";
        module.formatVariable(c.type, c.index, text);
        EXPECT_EQ(text, "x" + c.text) << "type " << c.type << " index " << c.index;
    }
}

// The largest template that is taken, one character more that is not: refused with a line that
// says so whatever debug holds, and the template and page before it stay.
TEST(XServer2Template, TemplatesUpToOneMebibyteAreTaken) {
    constexpr size_t kLimit = 1 << 20;
    XServer2 module;
    module.outInts[7] = 42;
    testing_support::DebugCapture capture;

    // The two references take 5 characters each, hence the 10 subtracted. Each renders as 42, so
    // the page is 2 characters shorter per reference.
    std::string largest = "<$i7>" + std::string(kLimit - 10, 'a') + "<$i7>";
    ASSERT_EQ(largest.size(), kLimit);
    module.setTemplate(JString(largest));
    EXPECT_TRUE(capture.lines().empty());
    EXPECT_EQ(module.templateText.str(), largest);
    const std::string page = "<42>" + std::string(kLimit - 10, 'a') + "<42>";
    EXPECT_EQ(module.page(), page);

    for (bool debug : {false, true}) {
        SCOPED_TRACE(debug ? "debug on" : "debug off");
        SettingsForTests::set(module.debug, debug);
        // With debug on, rendering writes the page as well, so lines of an earlier round must not
        // be left in the comparison.
        capture.clear();
        module.setTemplate(JString(largest + "b"));
        EXPECT_EQ(capture.lines(),
                  (std::vector<std::string>{"templateText refused: 1048577 characters, more than the "
                                            "1048576 a template may hold; the previous page stays"}));
        EXPECT_EQ(module.templateText.str(), largest);
        // Rendering again shows that the compiled text and its tables also survived the refusal,
        // not just the finished page.
        module.renderTemplate();
        EXPECT_EQ(module.page(), page);
    }
}

// The page buffer only grows: a shorter page after a longer one leaves its room in place.
TEST(XServer2Template, PageBufferKeepsItsRoom) {
    XServer2 module;
    module.outStrings[0] = JString(std::string(100000, 'v'));
    module.templateText = JString("<$s0>");
    module.compileTemplate();
    module.renderTemplate();
    ASSERT_EQ(module.page().size(), 100002u);
    // The vector's size is its room, not the length of the page. Address and size are copied out
    // now because this reference would follow any later change to the vector.
    const std::vector<char>& shown = module.pages[module.shownPage].text;
    const char* buffer = shown.data();
    const size_t room = shown.size();

    module.outStrings[0] = JString("short");
    module.renderTemplate();
    // These 7 characters come from a buffer that may hold far more, so the page's length has to be
    // kept apart from the vector's size.
    EXPECT_EQ(module.page(), "<short>");
    module.outStrings[0] = JString(std::string(100000, 'w'));
    module.renderTemplate();
    EXPECT_EQ(module.page(), "<" + std::string(100000, 'w') + ">");
    // The last page is as long as the first, 100002 characters, so it fits the old room; another
    // address would mean that the shorter page had given it up.
    EXPECT_EQ(module.page().data(), buffer);
    EXPECT_EQ(module.pages[module.shownPage].text.size(), room);
}

}  // namespace
