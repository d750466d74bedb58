// The table of XServer2's settings, row by row: each row is a property, a stored entry and a
// part of every copy, its stored rule holds at its edges, and the README's table of settings
// says what the rows say. A row added later is checked here without a test of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "JException.h"
#include "JPersistence.h"
#include "JProperty.h"
#include "Settings.h"
#include "XServer2.h"

namespace {

using settings::Setting;

void write(XServer2& server, JOutputStream& out) { static_cast<JObject&>(server).writeContent(out); }
void read(XServer2& server, JDictionary& in) { static_cast<JObject&>(server).readContent(in); }

// Position i belongs to row i of settings::all(). Comparing whole vectors therefore also catches a
// change to a setting that was meant to stay as it was.
std::vector<int> valuesOf(const XServer2& server) {
    std::vector<int> values;
    for (const Setting& setting : settings::all()) {
        values.push_back(settings::valueOf(server, setting));
    }
    return values;
}

// A value the dialog offers that is not the default.
int otherValue(const Setting& setting) {
    // Needs lowest and highest to differ. A row of 0 to 1 gives 0 when its default is 1, and 1
    // when its default is 0.
    return setting.byDefault == setting.highest ? setting.lowest : setting.highest;
}

// Elements of another type are skipped and the first match wins; null means that no property has
// the name. The result points at an element of the list, so the caller edits a clone instead.
JProperty* propertyNamed(JArray& list, const char* name) {
    for (int i = 0; i < list.size(); ++i) {
        auto* property = dynamic_cast<JProperty*>(list.at(i));
        if (property && property->getName() == name) {
            return property;
        }
    }
    return nullptr;
}

// Each row starts from a new server, and the one edit made through the property feeds all later
// steps: the stored content and the three kinds of copy are compared with the same expected
// values.
TEST(SettingsTable, EachRowIsAPropertyAStoredEntryAndPartOfEveryCopy) {
    for (const Setting& setting : settings::all()) {
        SCOPED_TRACE(setting.name);
        // Two booleans are compared here, so being unequal means that exactly one member pointer
        // is set; both set or both null fails.
        ASSERT_NE(setting.integerMember == nullptr, setting.onOffMember == nullptr)
            << "one member, of its kind";
        ASSERT_EQ(setting.kind == settings::Kind::onOff, setting.onOffMember != nullptr);
        XServer2 server;
        EXPECT_EQ(settings::valueOf(server, setting), setting.byDefault);

        // The property, as the dialog is offered it and hands it back.
        JArray list = server.getProperties();
        JProperty* offered = propertyNamed(list, setting.name);
        ASSERT_NE(offered, nullptr);
        EXPECT_EQ(offered->intValue(), setting.byDefault);
        std::unique_ptr<JProperty> edited(static_cast<JProperty*>(offered->clone()));
        if (auto* integer = dynamic_cast<JIntegerProperty*>(edited.get())) {
            EXPECT_EQ(setting.kind, settings::Kind::integer);
            EXPECT_EQ(integer->min, setting.lowest);
            EXPECT_EQ(integer->max, setting.highest);
            integer->value = otherValue(setting);
        } else {
            auto* choice = dynamic_cast<JIntegerListProperty*>(edited.get());
            ASSERT_NE(choice, nullptr);
            EXPECT_EQ(setting.kind, settings::Kind::onOff);
            EXPECT_EQ(choice->labels.size(), 2);
            choice->value = otherValue(setting);
        }
        // The snapshot has to come before updateProperty. Taken afterwards, it would already hold
        // an unwanted change to another setting and hide it.
        std::vector<int> expected = valuesOf(server);
        // The row's position is its address minus that of the first row. This needs the loop
        // variable to be a reference and settings::all() to yield the same storage on each call; a
        // copied row would give a meaningless difference.
        expected[static_cast<std::size_t>(&setting - settings::all().data())] = otherValue(setting);
        EXPECT_TRUE(server.updateProperty(*edited));
        EXPECT_EQ(valuesOf(server), expected) << "the edit changed this setting alone";

        // Stored and read back into a module of other values.
        JOutputStream out;
        write(server, out);
        JDictionary in(out);
        XServer2 restored;
        // Each setting first gets a value that is not its default, so a default that was not read
        // back shows. A row of 0 to 1 with default 0 is set to 1 here and has to return to 0 while
        // another row is the edited one.
        for (const Setting& each : settings::all()) {
            settings::store(restored, each, each.byDefault == each.lowest ? each.highest : each.lowest);
        }
        read(restored, in);
        EXPECT_EQ(valuesOf(restored), expected);

        // Copied by construction, by assignment and by clone.
        EXPECT_EQ(valuesOf(XServer2(server)), expected);
        XServer2 assigned;
        assigned = server;
        EXPECT_EQ(valuesOf(assigned), expected);
        std::unique_ptr<JObject> clone(server.clone());
        EXPECT_EQ(valuesOf(static_cast<XServer2&>(*clone)), expected);
    }
}

// The module's entries after the base's, in the order the rows' places give, each once.
TEST(SettingsTable, StoredEntriesStandInTheirPlaces) {
    XServer2 server;
    JOutputStream out;
    write(server, out);
    JOutputStream base;
    // The qualified name switches off virtual dispatch, so only the base's entries are written.
    // Their number is the offset at which the module's own entries begin.
    static_cast<JAddObj&>(server).JAddObj::writeContent(base);
    const auto rows = settings::all();
    ASSERT_EQ(out.entries().size(), base.entries().size() + rows.size());
    for (const Setting& setting : rows) {
        SCOPED_TRACE(setting.name);
        ASSERT_GE(setting.entry, 0);
        ASSERT_LT(static_cast<std::size_t>(setting.entry), rows.size());
        // The entry number counts from the module's first entry: with 4 base entries, a row whose
        // entry is 2 is found at index 6. The size check and the two bounds above keep this index
        // in range.
        const JOutputStream::Entry& entry = out.entries()[base.entries().size() + setting.entry];
        EXPECT_EQ(entry.key, setting.name);
        auto* value = dynamic_cast<const JInteger*>(entry.value.get());
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->value, setting.byDefault);
    }
}

// Each row's rule at the edges of what it keeps; content a rule refuses changes nothing and says
// which entry and value it was.
TEST(SettingsTable, StoredContentReadsBackAsEachRowsRuleSays) {
    for (const Setting& setting : settings::all()) {
        SCOPED_TRACE(setting.name);
        struct Case {
            int stored;
            int readsAs;  // or refused when refused is set
            bool refused;
        };
        std::vector<Case> cases;
        switch (setting.stored) {
            case settings::StoredRule::refusedOutside:
                // Both bounds are accepted and one step past either is refused: with stored bounds
                // 1 and 10, the values 0 and 11 are refused. The 0 given as the result of a
                // refused case is a filler that is not compared.
                cases = {{setting.storedLowest, setting.storedLowest, false},
                         {setting.storedHighest, setting.storedHighest, false},
                         {setting.storedLowest - 1, 0, true},
                         {setting.storedHighest + 1, 0, true}};
                break;
            case settings::StoredRule::raisedToLowest:
                // Only the lower side is corrected. In a range of 1 to 10, 0 reads as 1 but 11
                // stays 11.
                cases = {{setting.lowest - 1, setting.lowest, false},
                         {setting.highest + 1, setting.highest + 1, false}};
                break;
            case settings::StoredRule::zeroOutsideRange:
                // Both sides fall to 0, not to the nearest bound: in a range of 5 to 10, 4 and 11
                // read as 0 while 10 is kept.
                cases = {{setting.lowest - 1, 0, false},
                         {setting.highest + 1, 0, false},
                         {setting.highest, setting.highest, false}};
                break;
            case settings::StoredRule::onWhenNonZero:
                cases = {{7, 1, false}, {-1, 1, false}, {0, 0, false}};
                break;
        }
        for (const Case& c : cases) {
            SCOPED_TRACE("stored " + std::to_string(c.stored));
            XServer2 server;
            JDictionary in;
            in.put(setting.name, std::make_shared<JInteger>(c.stored));
            // The base reads this entry into bounds.x. In a refused case it shows whether the
            // module checks its own entries before the base reads any.
            in.put("x", std::make_shared<JInteger>(77));
            if (!c.refused) {
                read(server, in);
                EXPECT_EQ(settings::valueOf(server, setting), c.readsAs);
                continue;
            }
            const std::vector<int> before = valuesOf(server);
            // Stays empty when nothing is thrown, so a value accepted by mistake fails on the
            // message comparison.
            std::string message;
            try {
                read(server, in);
            } catch (JException* e) {
                message = e->getMessage().str();
                delete e;
            }
            EXPECT_EQ(message, "\"" + std::string(setting.name) + "\" must lie in " +
                                   std::to_string(setting.storedLowest) + " to " +
                                   std::to_string(setting.storedHighest) + ", not " +
                                   std::to_string(c.stored));
            EXPECT_EQ(valuesOf(server), before);
            EXPECT_NE(server.bounds.x, 77) << "not even the base's entries are read";
        }
    }
}

// The README's table of settings as the rows have it: the name, the default, what set takes and
// what a patch file's content takes (the other columns are prose).
std::vector<std::string> expectedReadmeCells(const Setting& setting) {
    const auto range = [](int low, int high) { return std::to_string(low) + " to " + std::to_string(high); };
    const bool onOff = setting.kind == settings::Kind::onOff;
    std::string content;
    switch (setting.stored) {
        case settings::StoredRule::refusedOutside:
            content =
                range(setting.storedLowest, setting.storedHighest) + ", as stored; any other is refused";
            break;
        case settings::StoredRule::raisedToLowest:
            content = "any number; below " + std::to_string(setting.lowest) + " reads as " +
                      std::to_string(setting.lowest);
            break;
        case settings::StoredRule::zeroOutsideRange:
            content = "any number; outside " + range(setting.lowest, setting.highest) + " reads as 0";
            break;
        case settings::StoredRule::onWhenNonZero:
            content = "0 for off, any other number for on";
            break;
    }
    return {"`" + std::string(setting.name) + "`",
            onOff ? (setting.byDefault ? "on" : "off") : std::to_string(setting.byDefault),
            onOff ? "`off`/`on` (0/1)" : range(setting.lowest, setting.highest), content};
}

std::vector<std::string> cellsOf(const std::string& row) {
    std::vector<std::string> cells;
    // The row must not be empty, or substr would throw. Dropping the first bar avoids an empty
    // first cell, and the closing bar adds none because getline finds nothing after it: "| a | b
    // |" gives the two cells a and b.
    std::stringstream stream(row.substr(1));
    for (std::string cell; std::getline(stream, cell, '|');) {
        // In a cell of blanks alone, npos as the count clears the string; npos + 1 then wraps to
        // 0, which makes the second erase harmless.
        cell.erase(0, cell.find_first_not_of(' '));
        cell.erase(cell.find_last_not_of(' ') + 1);
        cells.push_back(cell);
    }
    return cells;
}

TEST(SettingsTable, TheReadmesTableSaysWhatTheRowsSay) {
    std::ifstream readme(std::string(PM_SOURCE_DIR) + "/README.md");
    ASSERT_TRUE(readme) << "README.md";
    std::vector<std::vector<std::string>> rows;
    bool inTable = false;
    for (std::string line; std::getline(readme, line);) {
        if (line.rfind("| setting |", 0) == 0) {
            inTable = true;
            ASSERT_EQ(cellsOf(line),
                      (std::vector<std::string>{"setting", "what it does", "default", "`set` takes",
                                                "`content` takes", "takes effect"}));
            std::getline(readme, line);  // the rule under the heads
            continue;
        }
        // A blank line ends the table too. If the head line is never found, rows stays empty and
        // the count below fails.
        if (inTable && line.rfind('|', 0) != 0) {
            break;
        }
        if (inTable) {
            rows.push_back(cellsOf(line));
        }
    }
    const auto table = settings::all();
    ASSERT_EQ(rows.size(), table.size()) << "a row of the README for each setting";
    for (std::size_t i = 0; i < table.size(); ++i) {
        const std::vector<std::string> expected = expectedReadmeCells(table[i]);
        // Guards the fixed positions picked below. Rows are matched by position, so the README has
        // to list the settings in the order of settings::all().
        ASSERT_EQ(rows[i].size(), 6u);
        const std::vector<std::string> got{rows[i][0], rows[i][2], rows[i][3], rows[i][4]};
        EXPECT_EQ(got, expected) << "the README's row " << i + 1 << " should read: | " << expected[0]
                                 << " | (what it does) | " << expected[1] << " | " << expected[2] << " | "
                                 << expected[3] << " | (takes effect) |";
    }
}

}  // namespace
