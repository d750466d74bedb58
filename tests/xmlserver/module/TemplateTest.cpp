// The template: compiling, rendering, the debug lines of unknown references, and every limit.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "XServer2.h"

namespace {

const char* const kUnknown = "Unknown variable referenced in template:";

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

std::string printfReal(double value) {
    char text[400];
    std::snprintf(text, sizeof text, "%f", value);
    return text;
}

std::vector<TemplateCase> templateCases() {
    const std::string a1998(1998, 'a');
    return {
        {"real with literal text", "Temp: $r2 C", [](XServer2& m) { m.outReals[2] = 21.5; },
         "Temp: 21.500000 C", "Temp: %s C", {}},
        {"either case, twice", "$i1,$I1", [](XServer2& m) { m.outInts[1] = -7; }, "-7,-7",
         "%s,%s", {}},
        {"string, upper case", "<$S0>", [](XServer2& m) { m.outStrings[0] = JString("hi"); },
         "<hi>", "<%s>", {}},
        {"no digits is index 0", "$s|$R3px",
         [](XServer2& m) {
             m.outStrings[0] = JString("zero");
             m.outReals[3] = -0.1;
         },
         "zero|-0.100000px", "%s|%spx", {}},
        {"unknown type writes two lines", "$x7 left", nullptr, " left", "%s left",
         {kUnknown, "x7 left"}},
        {"unknown type before a reference", "$$i1", nullptr, "i1", "%si1", {kUnknown, "$i1"}},
        {"trailing dollar", "abc$", nullptr, "abc", "abc", {kUnknown, ""}},
        {"escaped reference", "\\$i1", nullptr, "$i1", "$i1", {}},
        {"two backslashes", "\\\\$i1", nullptr, "$i1", "$i1", {}},
        {"backslash makes any character literal", "a\\bc\\", nullptr, "abc", "abc", {}},
        {"percent is literal", "100% sure $i0", [](XServer2& m) { m.outInts[0] = 5; },
         "100% sure 5", "100% sure %s", {}},
        {"a written %s is not a marker", "a%sb$i0%d", [](XServer2& m) { m.outInts[0] = 3; },
         "a%sb3%d", "a%sb%s%d", {}},
        {"blank after the letter", "$i 5", [](XServer2& m) { m.outInts[5] = 9; }, "9 5",
         "%s 5", {}},
        {"sign after the letter", "[$i-1]", [](XServer2& m) { m.outInts[1] = 9; }, "[-1]",
         "[%s-1]", {}},
        {"index 150", "[$i150]", nullptr, "[]", "[%s]", {}},
        {"index 99", "$i99 $r99 $s99",
         [](XServer2& m) {
             m.outInts[99] = 1;
             m.outReals[99] = 2;
             m.outStrings[99] = JString("3");
         },
         "1 2.000000 3", "%s %s %s", {}},
        {"index beyond 32 bits", "[$i99999999999]", nullptr, "[]", "[%s]", {}},
        {"1e300 is cut to 49 characters", "$r0", [](XServer2& m) { m.outReals[0] = 1e300; },
         printfReal(1e300).substr(0, 49), "%s", {}},
        {"200-character string is cut to 49", "$s0",
         [](XServer2& m) { m.outStrings[0] = JString(std::string(200, 'q')); },
         std::string(49, 'q'), "%s", {}},
        {"101 references", repeat("$i0", 101), [](XServer2& m) { m.outInts[0] = 1; },
         std::string(100, '1'), repeat("%s", 101), {}},
        {"101st unknown reference still reports", repeat("$i0", 100) + "$?",
         [](XServer2& m) { m.outInts[0] = 1; }, std::string(100, '1'), repeat("%s", 101),
         {kUnknown, "?"}},
        {"5000-character template", std::string(5000, 'a'), nullptr, std::string(1999, 'a'),
         std::string(1999, 'a'), {}},
        {"a marker that does not fit is left out", a1998 + "$i0b",
         [](XServer2& m) { m.outInts[0] = 5; }, a1998, a1998, {}},
        {"last marker fits, its value is cut", a1998.substr(1) + "$i0",
         [](XServer2& m) { m.outInts[0] = 12345; }, a1998.substr(1) + "12",
         a1998.substr(1) + "%s", {}},
        {"values fill the page", repeat("$s0", 50),
         [](XServer2& m) { m.outStrings[0] = JString(std::string(60, 'w')); },
         std::string(1999, 'w'), repeat("%s", 50), {}},
        {"empty template", "", nullptr, "", "", {}},
    };
}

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
        EXPECT_EQ(std::string(module.compiledTemplate), c.compiled);
        EXPECT_EQ(std::string(module.serverOutput), c.page);
        EXPECT_EQ(capture.lines(), c.debugLines);
        for (int k = 0; k < XServer2::kVariableCount; ++k) {
            ASSERT_LE(std::strlen(module.variableTexts[k]), 49u) << "slot " << k;
        }
    }
}

TEST(XServer2Template, TablesHoldTheReferencesInOrder) {
    XServer2 module;
    module.templateText = JString("$i3 $R0 $s12 $q9 $i");
    testing_support::DebugCapture capture;
    module.compileTemplate();
    const int types[] = {1, 2, 3, 0, 1, 0};
    const int indexes[] = {3, 0, 12, 0, 0, 0};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(module.variableTypes[k], types[k]) << "reference " << k;
        EXPECT_EQ(module.variableIndexes[k], indexes[k]) << "reference " << k;
    }
}

TEST(XServer2Template, NewTemplateReplacesTheOldReferences) {
    XServer2 module;
    module.outInts[0] = 4;
    module.templateText = JString("$s1 $s2 $s3 $i0");
    module.compileTemplate();
    module.templateText = JString("only $i0");
    module.compileTemplate();
    module.renderTemplate();
    EXPECT_STREQ(module.serverOutput, "only 4");
    EXPECT_EQ(module.variableTypes[1], 0);
    EXPECT_EQ(module.variableTexts[1][0], '\0');
}

TEST(XServer2Template, EveryPageShowsTheValuesOfItsMoment) {
    XServer2 module;
    module.templateText = JString("$i0/$s0");
    module.compileTemplate();
    module.renderTemplate();
    EXPECT_STREQ(module.serverOutput, "0/");
    module.outInts[0] = 12;
    module.outStrings[0] = JString("x");
    module.renderTemplate();
    EXPECT_STREQ(module.serverOutput, "12/x");
}

TEST(XServer2Template, RenderWritesThePageWhenDebugIsOn) {
    XServer2 module;
    module.debug = true;
    module.templateText = JString("v=$i0");
    module.compileTemplate();
    testing_support::DebugCapture capture;
    module.renderTemplate();
    EXPECT_EQ(capture.lines(), (std::vector<std::string>{"ServerOutput:", "v=0"}));
}

TEST(XServer2Template, FormatVariableWritesOneSlot) {
    struct Case {
        int type;
        int index;
        const char* text;
    } cases[] = {
        {1, 0, "-2147483648"}, {2, 0, "2.500000"}, {3, 0, "s"}, {0, 0, ""},
        {4, 0, ""},            {1, 100, ""},       {2, -1, ""},
    };
    XServer2 module;
    module.outInts[0] = -2147483647 - 1;
    module.outReals[0] = 2.5;
    module.outStrings[0] = JString("s");
    for (const Case& c : cases) {
        char slot[XServer2::kVariableTextSize];
        std::memset(slot, 'x', sizeof slot);
        module.formatVariable(c.type, c.index, slot);
        EXPECT_STREQ(slot, c.text) << "type " << c.type << " index " << c.index;
    }
}

}  // namespace
