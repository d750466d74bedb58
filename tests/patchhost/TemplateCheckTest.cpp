// The template check: what it finds, where, and what it says the page shows instead.
#include <gtest/gtest.h>

#include "PatchhostProcess.h"
#include "TemplateCheck.h"

namespace {

using namespace std::string_literals;

// Checks template findings on two levels: checkTemplate is called directly on a table of texts,
// then patchhost runs with --check-template on a scratch file and its output lines and exit status
// are read. The direct test compares only the start of each finding, so wording after that point
// is free to change there. The command-line test compares whole lines, so it pins the full message
// text for the findings it lists, and it also covers a file that cannot be read.
TEST(TemplateCheckTest, EachSurpriseIsFoundWithItsPlaceAndWhatIsShown) {
    const struct {
        // A std::string rather than a C string, so that the last row, written with the s suffix,
        // keeps the text after its zero byte.
        std::string text;
        std::vector<std::string> found;  // "LINE:COLUMN: a part of what it says", in order
    } cases[] = {
        {"<p>$i0 $R3px $s12 100% \xC3\xA9</p>", {}},
        {"Temp: $x7 left", {"1:7: \"$x7\" is a reference of unknown type: the page shows nothing"}},
        {"line\n\xC3\xA9 ${", {"2:3: \"${\" is a reference of unknown type"}},
        {"price \\$i1", {"1:7: \"\\$\" shows a dollar sign, as meant"}},
        {"a\\nb", {"1:2: a backslash is never shown: it shows \"n\""}},
        {"\\\\\xC3\xA9", {"1:1: a backslash is never shown: it shows \"\xC3\xA9\""}},
        {"end\\", {"1:4: a backslash at the end shows nothing"}},
        {"end $", {"1:5: \"$\" ends the template: a reference of unknown type"}},
        {"$i100 $s-1",
         {"1:1: \"$i100\": integer 100 is no value (0 to 99), so it shows nothing",
          "1:7: \"$s\" takes its index from the text after it: string -1 is no value"}},
        {"$r 5", {"1:1: \"$r\" takes its index from the text after it: it shows real 5, and that text too"}},
        {"a\0$x"s, {"1:2: a zero byte ends the template: nothing after it is shown"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<TemplateFinding> findings = checkTemplate(c.text);
        // The loop below indexes c.found by the position in findings, so a differing count has to
        // end the test here rather than read past the end.
        ASSERT_EQ(findings.size(), c.found.size());
        for (std::size_t i = 0; i < findings.size(); ++i) {
            // Columns count characters, not bytes: in the third row the two bytes of \xC3\xA9 are
            // column 1, the blank is 2 and "${" is reported at 2:3.
            const std::string shown = std::to_string(findings[i].line) + ":" +
                                      std::to_string(findings[i].column) + ": " + findings[i].what;
            // rfind with position 0 can match only at the very start, which makes this a prefix
            // test.
            EXPECT_EQ(shown.rfind(c.found[i], 0), 0u) << shown;
        }
    }
}

// From the command line: one line a finding, named by file, line and column; status 1 when
// the template has a fault, 0 when it has none (a dollar's escape is meant, not a fault).
TEST(TemplateCheckTest, TheOptionListsFindingsAndItsStatusSaysWhetherAnyIsAFault) {
    const struct {
        std::string text;
        int status;
        std::vector<std::string> lines;  // with {file} for the path
    } cases[] = {
        {"fine $i0\nand \\$5", 0, {"{file}:2:5: \"\\$\" shows a dollar sign, as meant"}},
        {"a\\nb $q",
         1,
         {"{file}:1:2: a backslash is never shown: it shows \"n\" (a page cannot hold a backslash)",
          "{file}:1:6: \"$q\" is a reference of unknown type: the page shows nothing there, and \"Unknown "
          "variable referenced in template:\" goes to standard error"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string file = writeScratchFile("page.html", c.text);
        PatchhostProcess host({"--check-template", file});
        const std::optional<int> status = host.waitForExit();
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(exitStatusOf(*status), c.status);
        for (std::string line : c.lines) {
            // The scratch path is known only at run time, so it replaces the 6 characters of the
            // placeholder. Each expected line must contain {file}: without it, find gives npos and
            // replace throws.
            line.replace(line.find("{file}"), 6, file);
            EXPECT_EQ(host.outLine(), line);
        }
        // No line may follow the expected ones, so a surplus finding fails the test too.
        EXPECT_EQ(host.outLine(), std::nullopt);
    }
    PatchhostProcess missing({"--check-template", "/nonexistent/page.html"});
    EXPECT_EQ(missing.errLine(),
              "patchhost: /nonexistent/page.html: cannot be read: No such file or directory");
    EXPECT_EQ(exitStatusOf(missing.waitForExit().value_or(0)), 1);
}

}  // namespace
