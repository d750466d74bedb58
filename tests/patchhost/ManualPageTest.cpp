// The manual page: text reaches roff literally, and every option and console command has its
// entry, with no line that man would take for a request it does not know.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "CommandLine.h"
#include "Console.h"
#include "ManualPage.h"

namespace {

TEST(ManualPageTest, TextIsShownLiterally) {
    const struct {
        const char* text;
        const char* roff;
    } rows[] = {
        {"--bind", "\\-\\-bind"},                  // a hyphen, not a minus sign or a dash
        {"a \\$ sign", "a \\e$ sign"},             // a backslash shown, not an escape
        {".hidden", "\\&.hidden"},                 // no request at a line's start
        {"one\n'two", "one\n\\&'two"},             // nor after a line feed
        {"mid.dot and it's", "mid.dot and it's"},  // elsewhere they stay
    };
    for (const auto& row : rows) {
        EXPECT_EQ(roffText(row.text), row.roff) << row.text;
    }
}

TEST(ManualPageTest, EachOptionAndCommandHasItsEntryAndEveryRequestIsKnown) {
    const std::string page = manualPage("9.8.7");
    std::set<std::string> entries;
    std::istringstream lines(page);
    std::string line, previous;
    const std::set<std::string> requests = {".TH", ".SH", ".TP", ".PP", ".B", ".br"};
    while (std::getline(lines, line)) {
        if (previous == ".TP") {
            entries.insert(line);
        }
        if (!line.empty() && (line[0] == '.' || line[0] == '\'')) {
            EXPECT_TRUE(requests.count(line.substr(0, line.find(' ')))) << line;
        }
        previous = line;
    }
    for (const OptionHelp& option : optionHelp()) {
        const std::string value = option.value.empty() ? "" : " \\fI" + roffText(option.value) + "\\fR";
        EXPECT_TRUE(entries.count("\\fB" + roffText(option.name) + "\\fR" + value)) << option.name;
    }
    for (const Console::CommandHelp& command : Console::commandHelp()) {
        EXPECT_TRUE(entries.count("\\fB" + roffText(command.usage) + "\\fR")) << command.usage;
    }
    EXPECT_NE(page.find("\"patchhost 9.8.7\""), std::string::npos);
}

}  // namespace
