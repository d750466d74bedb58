// XServer2's property list and what each edited property does, repaint included.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "JPatch.h"
#include "JProperty.h"
#include "SettingsForTests.h"
#include "XServer2.h"

namespace {

// A server in a patch, with its repaints counted.
struct ServerInPatch {
    // The patch takes ownership of the module, and server is a borrowed pointer that stays valid
    // while the patch keeps it. The listener captures this, so the struct must stay where it was
    // built: a copy or move would leave the listener counting into the old object.
    ServerInPatch() {
        server = static_cast<XServer2*>(patch.addModule("server", std::make_unique<XServer2>()));
        patch.setRepaintListener([this](JModuleObj& module) {
            // The listener is set for the whole patch, so the address check keeps the count to
            // this one module.
            if (&module == server) {
                ++repaints;
            }
        });
    }
    JPatch patch;
    XServer2* server = nullptr;
    int repaints = 0;
};

// Joins the labels with commas and no leading one, so labels a and b give "a,b". The cast is
// unchecked and relies on each label being a JString.
std::string labelsOf(const JIntegerListProperty& property) {
    std::string joined;
    for (int i = 0; i < property.labels.size(); ++i) {
        joined += std::string(i ? "," : "") + static_cast<const JString*>(property.labels.at(i))->c_str();
    }
    return joined;
}

// Walks booleanTag up to its closing null pointer and joins it in the same form as labelsOf, so
// the two can be compared as strings and a mismatch prints both lists whole.
std::string booleanLabels() {
    std::string joined;
    for (int i = 0; JIntegerListProperty::booleanTag[i] != nullptr; ++i) {
        joined += std::string(i ? "," : "") + JIntegerListProperty::booleanTag[i];
    }
    return joined;
}

// The module's own six properties must follow the base's, in a fixed order and with the current
// settings as values.
TEST(ServerProperties, BaseListThenTheSixInOrder) {
    XServer2 server;
    server.bounds = JRect(15, 25, 120, 80);
    SettingsForTests::set(server.port, 8081);
    SettingsForTests::set(server.disableBrowserCaching, true);
    SettingsForTests::set(server.numberOutputValues, 12);
    SettingsForTests::set(server.htmlRefreshInterval, 500);
    SettingsForTests::set(server.debug, false);
    SettingsForTests::set(server.synchOutputsWithInputs, true);

    JArray list = server.getProperties();
    // The qualified call gives the base's list alone, for the same module, so its length and
    // values need not be written into the test.
    JArray base = server.JModuleObj::getProperties();
    // Both loops index into the list, up to base.size() + 5, so a wrong size has to end the test
    // here.
    ASSERT_EQ(list.size(), base.size() + 6);
    for (int i = 0; i < base.size(); ++i) {
        auto* expected = static_cast<JProperty*>(base.at(i));
        auto* got = dynamic_cast<JProperty*>(list.at(i));
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(got->getName(), expected->getName());
        EXPECT_EQ(got->intValue(), expected->intValue());
    }

    struct Expected {
        const char* name;
        bool choice;
        int value;
        int min, max;  // integer properties only
    } expected[] = {
        {"port", false, 8081, 80, 10000},
        {"disableBrowserCaching", true, 1, 0, 0},
        {"numberOutputValues", false, 12, 1, 100},
        {"htmlRefreshInterval", false, 500, 0, 30000},
        {"debug", true, 0, 0, 0},
        {"synchOutputsWithInputs", true, 1, 0, 0},
    };
    // The position base.size() + i pins the order. The choice flag decides which property class is
    // required: a boolean must be a list property valued 0 or 1 with the boolean labels, a number
    // an integer property with its range.
    for (int i = 0; i < 6; ++i) {
        const Expected& e = expected[i];
        SCOPED_TRACE(e.name);
        JObject* item = list.at(base.size() + i);
        if (e.choice) {
            auto* property = dynamic_cast<JIntegerListProperty*>(item);
            ASSERT_NE(property, nullptr);
            EXPECT_EQ(property->getName(), e.name);
            EXPECT_EQ(property->value, e.value);
            EXPECT_EQ(labelsOf(*property), booleanLabels());
        } else {
            auto* property = dynamic_cast<JIntegerProperty*>(item);
            ASSERT_NE(property, nullptr);
            EXPECT_EQ(property->getName(), e.name);
            EXPECT_EQ(property->value, e.value);
            EXPECT_EQ(property->min, e.min);
            EXPECT_EQ(property->max, e.max);
        }
    }
}

// Updates are matched by exact name and use the integer value, not the property's class: an
// integer property named disableBrowserCaching with value 3 turns that setting on, while "Port" is
// refused and leaves the port at 80. The ranges shown in the property list are not enforced, so
// port 5 is stored although the list offers 80 to 10000.
TEST(ServerProperties, EachUpdateStoresItsValueAndRepaints) {
    // The range is 0 to 0 for each of these, yet a value such as 81 is still expected to be
    // stored, so the limits carried by the property play no part in the update.
    auto integer = [](const char* name, int value) {
        return std::make_shared<JIntegerProperty>(JString(name), value, 0, 0);
    };
    auto choice = [](const char* name, int value) {
        return std::make_shared<JIntegerListProperty>(JString(name), value,
                                                      JArray(JIntegerListProperty::booleanTag));
    };
    struct Case {
        const char* name;
        std::shared_ptr<JProperty> property;
        bool taken;
        int repaints;
        // The lambdas state their bool return type so that a setting is converted to its value on
        // return, instead of being returned as the member's own type.
        std::function<bool(const XServer2&)> holds;
    } cases[] = {
        {"port", integer("port", 81), true, 1, [](const XServer2& s) -> bool { return s.port == 81; }},
        {"port outside the offered range is stored unchecked", integer("port", 5), true, 1,
         [](const XServer2& s) -> bool { return s.port == 5; }},
        {"disableBrowserCaching on", choice("disableBrowserCaching", 1), true, 1,
         [](const XServer2& s) -> bool { return s.disableBrowserCaching; }},
        {"numberOutputValues", integer("numberOutputValues", 50), true, 1,
         [](const XServer2& s) -> bool { return s.numberOutputValues == 50; }},
        {"htmlRefreshInterval", integer("htmlRefreshInterval", 1200), true, 1,
         [](const XServer2& s) -> bool { return s.htmlRefreshInterval == 1200; }},
        {"debug on", choice("debug", 1), true, 1, [](const XServer2& s) -> bool { return s.debug; }},
        {"any non-zero choice is on", choice("debug", 2), true, 1,
         [](const XServer2& s) -> bool { return s.debug; }},
        {"synchOutputsWithInputs off", choice("synchOutputsWithInputs", 0), true, 1,
         [](const XServer2& s) -> bool { return !s.synchOutputsWithInputs; }},
        {"an integer property with a boolean's name", integer("disableBrowserCaching", 3), true, 1,
         [](const XServer2& s) -> bool { return s.disableBrowserCaching; }},
        {"unknown name", integer("Port", 81), false, 0,
         [](const XServer2& s) -> bool { return s.port == 80; }},
        {"the line reader's property", std::make_shared<JStringProperty>(JString("fileName"), JString("a")),
         false, 0, [](const XServer2& s) -> bool { return s.port == 80; }},
        {"the base's own property, without a repaint by the module", integer("x", 333), true, 0,
         [](const XServer2& s) -> bool { return s.bounds.x == 333 && s.port == 80; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new patch and module for each case, so the repaint count starts at zero and no setting
        // carries over.
        ServerInPatch wired;
        // The result says whether the property was recognised, which is not the same as repainted:
        // the base's x returns true with no repaint counted.
        EXPECT_EQ(wired.server->updateProperty(*c.property), c.taken);
        // Pending notifications are delivered before the count is read, so a repaint still waiting
        // in the patch is not missed.
        wired.patch.deliverPending();
        EXPECT_EQ(wired.repaints, c.repaints);
        EXPECT_TRUE(c.holds(*wired.server));
    }
}

// Both settings are switched on first, since they are off in a new module and an update that did
// nothing would otherwise pass.
TEST(ServerProperties, ChoiceValueZeroTurnsASettingOff) {
    XServer2 server;
    SettingsForTests::set(server.debug, true);
    SettingsForTests::set(server.disableBrowserCaching, true);
    for (const char* name : {"debug", "disableBrowserCaching"}) {
        JIntegerListProperty off(JString(name), 0, JArray(JIntegerListProperty::booleanTag));
        EXPECT_TRUE(server.updateProperty(off));
    }
    EXPECT_FALSE(server.debug);
    EXPECT_FALSE(server.disableBrowserCaching);
    // The list reflects what was set.
    JArray list = server.getProperties();
    // The entry is found by name, so this check does not depend on the list's order, and the list
    // is fetched after the updates so that it shows the new value.
    for (int i = 0; i < list.size(); ++i) {
        auto* property = static_cast<JProperty*>(list.at(i));
        if (property->getName() == "debug") {
            EXPECT_EQ(property->intValue(), 0);
        }
    }
}

}  // namespace
