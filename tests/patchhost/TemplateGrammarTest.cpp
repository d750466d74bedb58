// --check-template and the module read templates with code of their own, on the two sides of
// the plug-in boundary: over the template fuzz corpus and a table of cases, they must agree on
// every reference, where it stands, what type it names and whether the page shows a value
// there, and the module's line for an unknown reference must name the place the check names.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "TemplateCheck.h"
#include "TemplateGrammar.h"
#include "TestSupport.h"
#include "XServer2.h"

namespace {

using namespace std::string_literals;

struct Read {
    std::size_t offset;
    int type;
    bool showsValue;
    int index;  // when it shows a value
    std::string place =
        "";  // "line L, column C" of the module's line or the check's finding; unknown ones only
};

std::string placeOf(int line, int column) {
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// The references as the module compiles them: their places from its reading of the text, their
// types and indexes from its tables, and for each unknown one the place its debug line names.
std::vector<Read> moduleReads(const std::string& text) {
    XServer2 module;
    module.templateText = JString(text);
    testing_support::DebugCapture capture;
    module.compileTemplate();
    const std::vector<std::string> lines = capture.lines();

    std::vector<Read> reads;
    std::size_t unknown = 0;
    bool endedByDollar = false;
    template_grammar::read(
        module.templateText.c_str(), [](char) {},
        [&](const template_grammar::Reference& reference) {
            const std::size_t k = reads.size();
            // A "$" at the end has no entry in the tables: it ends the template.
            const bool inTables = k < module.variableTypes.size();
            const int type = inTables ? module.variableTypes[k] : 0;
            const int index = inTables ? module.variableIndexes[k] : 0;
            Read read{reference.offset, type, type != 0 && index >= 0 && index < XServer2::kValueCount,
                      index};
            if (type == 0) {
                const std::size_t second = 2 * unknown++ + 1;
                const std::string line = second < lines.size() ? lines[second] : "(no line)";
                read.place = line.substr(0, line.find(':'));
            }
            reads.push_back(read);
            endedByDollar = reference.endsText();
        });
    EXPECT_EQ(2 * unknown, lines.size()) << "two lines for each unknown reference, none else";
    EXPECT_EQ(module.variableTypes.size(), reads.size() - (endedByDollar ? 1 : 0));
    return reads;
}

std::vector<Read> checkReads(const std::string& text) {
    std::vector<Read> reads;
    for (const TemplateReference& r : readTemplate(text).references) {
        reads.push_back(
            {r.offset, r.type, r.showsValue, r.index, r.type == 0 ? placeOf(r.line, r.column) : ""});
    }
    return reads;
}

void expectAgreement(const std::string& text) {
    const std::vector<Read> module = moduleReads(text);
    const std::vector<Read> check = checkReads(text);
    ASSERT_EQ(module.size(), check.size()) << "references read";
    for (std::size_t k = 0; k < module.size(); ++k) {
        SCOPED_TRACE("reference " + std::to_string(k) + " at " + std::to_string(module[k].offset));
        EXPECT_EQ(module[k].offset, check[k].offset);
        EXPECT_EQ(module[k].type, check[k].type);
        EXPECT_EQ(module[k].showsValue, check[k].showsValue);
        if (module[k].showsValue && check[k].showsValue) {
            EXPECT_EQ(module[k].index, check[k].index);
        }
        EXPECT_EQ(module[k].place, check[k].place);
    }
}

TEST(TemplateGrammar, TheCheckReadsEveryReferenceAsTheModuleDoes) {
    const std::string cases[] = {
        "<p>$i0 $R3px $s12 100% \xC3\xA9</p>",
        "Temp: $x7 left",
        "line\n\xC3\xA9 ${ and $q9\r\n  $}",
        "price \\$i1 and \\\\$i2 and \\\\\\$i3",
        "$$i1$",
        "end $",
        "$",
        "$\n$i1",
        "$\xC3\xA9\x35 $I099 $i100 $s-1 $r 5 $r+3 $S",  // (\x35 is a 5 right after the accent)
        "a\\",
        "$i2147483648 $i99999999999999999999 $i0099",
        "\\$\\$$x",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        expectAgreement(text);
    }
}

TEST(TemplateGrammar, TheFuzzCorpusReadsAlikeToo) {
    const std::filesystem::path corpus = std::filesystem::path(PM_SOURCE_DIR) / "fuzz/corpus/template";
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        SCOPED_TRACE(entry.path().filename().string());
        const std::string bytes = testing_support::readBytes(entry.path().string());
        expectAgreement(bytes.substr(0, bytes.find('\0')));  // what follows the zero sets values
        ++files;
    }
    EXPECT_GT(files, 0);
}

}  // namespace
