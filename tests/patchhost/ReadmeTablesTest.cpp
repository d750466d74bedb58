// The README's list of patchhost's options and its table of console commands say what the code's
// tables say (the option table as the usage text writes it, the command table as help does), so
// that a row added to either shows where the README is behind. The settings' table is checked
// in tests/xmlserver/module/SettingsTest.cpp.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Console.h"
#include "HostedPatch.h"
#include "TempFolder.h"

namespace {

std::string readme() {
    std::ifstream file(std::string(PM_SOURCE_DIR) + "/README.md");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The text between the line that begins with heading and the next heading of its level.
std::string section(const std::string& text, const std::string& heading) {
    const std::size_t start = text.find("\n" + heading + "\n");
    if (start == std::string::npos) {
        return "";
    }
    const std::size_t end = text.find("\n## ", start + heading.size() + 2);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// "--name VALUE" (or "--name") for each option the usage lists below its first lines.
std::set<std::string> optionsOfTheUsage() {
    std::set<std::string> options;
    std::stringstream usage(usageText());
    const std::regex option(R"(^  (--[a-z-]+)( [A-Z]+)?(  |$))");
    for (std::string line; std::getline(usage, line);) {
        std::smatch found;
        if (std::regex_search(line, found, option)) {
            options.insert(found[1].str() + found[2].str());
        }
    }
    return options;
}

TEST(ReadmeTables, TheSynopsisNamesEveryOptionWithItsValue) {
    const std::string patchhost = section(readme(), "## patchhost");
    ASSERT_FALSE(patchhost.empty());
    const std::size_t open = patchhost.find("```\n");
    const std::string synopsis = patchhost.substr(open, patchhost.find("```\n", open + 4) - open);
    std::set<std::string> named;
    const std::regex option(R"(\[?(--[a-z-]+)( [A-Z]+)?)");
    for (std::sregex_iterator it(synopsis.begin(), synopsis.end(), option), end; it != end; ++it) {
        named.insert((*it)[1].str() + (*it)[2].str());
    }
    // --help is named in the text right below the synopsis.
    if (patchhost.find("`patchhost --help`") != std::string::npos) {
        named.insert("--help");
    }
    EXPECT_EQ(named, optionsOfTheUsage());
}

TEST(ReadmeTables, TheConsoleTableHasARowForEachCommandOfHelp) {
    std::vector<std::string> helped;
    {
        const testing_support::TempFolder folder("readme-tables");
        const std::string path = folder.write("help.txt", "");
        std::FILE* out = std::fopen(path.c_str(), "w");
        ASSERT_NE(out, nullptr);
        {
            HostedPatch hosted;
            Console console(hosted, out, stderr);
            console.execute("help");
        }
        std::fclose(out);
        std::stringstream lines(testing_support::readBytes(path));
        for (std::string line; std::getline(lines, line);) {
            const std::string name = line.substr(0, line.find(' '));
            if (helped.empty() || helped.back() != name) {
                helped.push_back(name);
            }
        }
    }
    ASSERT_FALSE(helped.empty());

    // The first word of each command in the table's first column, in order.
    std::vector<std::string> documented;
    const std::string text = readme();
    const std::size_t table = text.find("\n| command | what it does |");
    ASSERT_NE(table, std::string::npos);
    std::stringstream rows(text.substr(table + 1));
    std::string row;
    std::getline(rows, row);  // the heads
    std::getline(rows, row);  // the rule under them
    const std::regex command(R"(`([a-z]+)[^`]*`)");
    while (std::getline(rows, row) && row.rfind('|', 0) == 0) {
        const std::string first = row.substr(1, row.find('|', 1) - 1);
        for (std::sregex_iterator it(first.begin(), first.end(), command), end; it != end; ++it) {
            if (documented.empty() || documented.back() != (*it)[1].str()) {
                documented.push_back((*it)[1].str());
            }
        }
    }
    EXPECT_EQ(documented, helped);
}

}  // namespace
