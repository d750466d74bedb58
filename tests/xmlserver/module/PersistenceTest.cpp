// XServer2's stored settings: what is written, in which order, and what reads back.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "JPersistence.h"
#include "SettingsForTests.h"
#include "XServer2.h"

namespace {

// Checks how XServer2 writes its six settings to a stream and reads them back from a dictionary.
// This struct is a plain snapshot of the six: settingsOf takes it from a module and expectSettings
// compares it field by field, so a test can give a whole expected state as one braced list. Such
// lists are positional, so the field order here is the order of the values in the tests below. The
// write and read helpers reach the module through JObject, and dictionaryOf builds stored input by
// hand where a test needs odd or missing entries.
struct Settings {
    int port;
    int numberOutputValues;
    int htmlRefreshInterval;
    bool debug;
    bool synchOutputsWithInputs;
    bool disableBrowserCaching;
};

// The values must follow the field order of Settings: three integers, then three booleans. Two
// swapped members of the same kind would still compile and would compare the wrong settings.
Settings settingsOf(const XServer2& server) {
    return {server.port,  server.numberOutputValues,     server.htmlRefreshInterval,
            server.debug, server.synchOutputsWithInputs, server.disableBrowserCaching};
}

// EXPECT rather than ASSERT, so one wrong setting does not hide the others in the same case.
void expectSettings(const XServer2& server, const Settings& expected) {
    const Settings got = settingsOf(server);
    EXPECT_EQ(got.port, expected.port);
    EXPECT_EQ(got.numberOutputValues, expected.numberOutputValues);
    EXPECT_EQ(got.htmlRefreshInterval, expected.htmlRefreshInterval);
    EXPECT_EQ(got.debug, expected.debug);
    EXPECT_EQ(got.synchOutputsWithInputs, expected.synchOutputsWithInputs);
    EXPECT_EQ(got.disableBrowserCaching, expected.disableBrowserCaching);
}

void write(XServer2& server, JOutputStream& out) { static_cast<JObject&>(server).writeContent(out); }
void read(XServer2& server, JDictionary& in) { static_cast<JObject&>(server).readContent(in); }

// The map keeps each key once and hands the entries over in alphabetical order, not in the order
// the module writes them.
JDictionary dictionaryOf(const std::map<std::string, int>& entries) {
    JDictionary in;
    for (const auto& [key, value] : entries) {
        in.put(key, std::make_shared<JInteger>(value));
    }
    return in;
}

// All six values differ from a new module's 80, 1, 0, false, true, false, so an entry written from
// a default instead of the current setting fails.
TEST(ServerPersistence, WritesTheSixSettingsInOrderAfterTheBase) {
    XServer2 server;
    server.bounds = JRect(12, 34, 120, 80);
    SettingsForTests::set(server.port, 8080);
    SettingsForTests::set(server.numberOutputValues, 7);
    SettingsForTests::set(server.htmlRefreshInterval, 250);
    SettingsForTests::set(server.debug, true);
    SettingsForTests::set(server.synchOutputsWithInputs, false);
    SettingsForTests::set(server.disableBrowserCaching, true);
    JOutputStream out;
    write(server, out);

    // The qualified call bypasses virtual dispatch and writes only the base's entries. Their
    // number is measured here, so the test still holds when the base stores more or fewer.
    JOutputStream base;
    static_cast<JAddObj&>(server).JAddObj::writeContent(base);
    const std::size_t first = base.entries().size();
    // Has to stop the test on a mismatch, because the loops below index up to first + 5.
    ASSERT_EQ(out.entries().size(), first + 6);
    for (std::size_t i = 0; i < first; ++i) {
        EXPECT_EQ(out.entries()[i].key, base.entries()[i].key);
    }

    const std::pair<const char*, int> expected[] = {
        {"port", 8080}, {"numberOutputValues", 7},     {"htmlRefreshInterval", 250},
        {"debug", 1},   {"synchOutputsWithInputs", 0}, {"disableBrowserCaching", 1},
    };
    for (std::size_t i = 0; i < 6; ++i) {
        const JOutputStream::Entry& entry = out.entries()[first + i];
        EXPECT_EQ(entry.key, expected[i].first);
        // The cast gives null for an entry of another type, and the ASSERT ends the test before
        // the pointer is used. Booleans are expected as integers 1 and 0 too.
        auto* value = dynamic_cast<JInteger*>(entry.value.get());
        ASSERT_NE(value, nullptr) << entry.key << " is stored as an integer";
        EXPECT_EQ(value->value, expected[i].second) << entry.key;
    }
}

TEST(ServerPersistence, NewModuleRoundTripsToItsDefaults) {
    XServer2 source;
    JOutputStream out;
    write(source, out);
    JDictionary in(out);
    XServer2 restored;
    // A new module already holds the defaults, so a read that did nothing would pass. Moving port
    // and synchOutputsWithInputs away from them first means the read has to bring back 80 and
    // true.
    SettingsForTests::set(restored.port, 1);
    SettingsForTests::set(restored.synchOutputsWithInputs, false);
    read(restored, in);
    expectSettings(restored, {80, 1, 0, false, true, false});
}

// A missing key reads as 0, and the clamps come after that: numberOutputValues below 1 becomes 1,
// so an empty dictionary gives 1 there. A htmlRefreshInterval outside 0 to 30000 falls back to 0,
// not to the nearer bound, so 30001 gives 0 while 30000 stays. The port is stored as it comes.
TEST(ServerPersistence, ReaderAppliesItsDefaultsAndTwoClamps) {
    struct Case {
        const char* name;
        std::map<std::string, int> stored;
        Settings expected;
    } cases[] = {
        {"nothing stored: the reader's zeros, not a new module's defaults",
         {},
         {0, 1, 0, false, false, false}},
        {"numberOutputValues 0 becomes 1", {{"numberOutputValues", 0}}, {0, 1, 0, false, false, false}},
        {"numberOutputValues -5 becomes 1", {{"numberOutputValues", -5}}, {0, 1, 0, false, false, false}},
        {"numberOutputValues 100 stays", {{"numberOutputValues", 100}}, {0, 100, 0, false, false, false}},
        {"numberOutputValues beyond the list stays",
         {{"numberOutputValues", 250}},
         {0, 250, 0, false, false, false}},
        {"htmlRefreshInterval -1 becomes 0", {{"htmlRefreshInterval", -1}}, {0, 1, 0, false, false, false}},
        {"htmlRefreshInterval 30001 becomes 0",
         {{"htmlRefreshInterval", 30001}},
         {0, 1, 0, false, false, false}},
        {"htmlRefreshInterval 30000 stays",
         {{"htmlRefreshInterval", 30000}},
         {0, 1, 30000, false, false, false}},
        {"port outside the offered range stays", {{"port", 5}}, {5, 1, 0, false, false, false}},
        {"port 65535", {{"port", 65535}}, {65535, 1, 0, false, false, false}},
        {"any non-zero is on",
         {{"debug", 7}, {"synchOutputsWithInputs", -1}, {"disableBrowserCaching", 2}},
         {0, 1, 0, true, true, true}},
        {"without disableBrowserCaching",
         {{"port", 81},
          {"numberOutputValues", 3},
          {"htmlRefreshInterval", 9},
          {"debug", 1},
          {"synchOutputsWithInputs", 1}},
         {81, 3, 9, true, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XServer2 server;
        SettingsForTests::set(server.disableBrowserCaching,
                              true);  // a missing key overwrites whatever was there
        // Off in a new module, so it is switched on for the same reason. synchOutputsWithInputs
        // needs no such line, as it starts on.
        SettingsForTests::set(server.debug, true);
        JDictionary in = dictionaryOf(c.stored);
        read(server, in);
        expectSettings(server, c.expected);
    }
}

TEST(ServerPersistence, ReadingChangesOnlyTheSettingsAndThePlace) {
    XServer2 server;
    server.inInts[3] = 11;
    server.outReals[4] = 2.5;
    server.outStrings[5] = JString("kept");
    server.templateText = JString("<p>$i0</p>");
    // The keys x and y belong to the base class, and port to the module, so one dictionary
    // exercises both readers.
    JDictionary in = dictionaryOf({{"port", 81}, {"x", 70}, {"y", 90}});
    read(server, in);
    EXPECT_EQ(server.port, 81);
    EXPECT_EQ(server.bounds.x, 70) << "the base read its own entries first";
    EXPECT_EQ(server.bounds.y, 90);
    EXPECT_EQ(server.inInts[3], 11);
    EXPECT_EQ(server.outReals[4], 2.5);
    EXPECT_EQ(server.outStrings[5], "kept");
    EXPECT_EQ(server.templateText, "<p>$i0</p>");
    EXPECT_EQ(server.serverState, 0);
}

}  // namespace
