// Loading the real xmlserver plug-in registers XServer2 once, and the registry makes instances
// with every default. This test does not link the module's code: what it sees comes from the
// plug-in (the header gives only the layout of the members it reads).
#include <gtest/gtest.h>

#include <memory>

#include "JRegistry.h"
#include "ServerTestSupport.h"
#include "TestSupport.h"
#include "XServer2.h"

namespace {

TEST(XServer2Registration, PluginRegistersTheClassOnce) {
    testing_support::loadPlugins();
    EXPECT_EQ(JRegistry::instance().count("XServer2"), 1);
}

TEST(XServer2Registration, RegistryMakesInstancesWithEveryDefault) {
    testing_support::loadPlugins();
    std::unique_ptr<JObject> made = JRegistry::instance().create("XServer2");
    ASSERT_NE(made, nullptr);
    ASSERT_STREQ(made->className(), "XServer2");
    auto& module = static_cast<XServer2&>(*made);
    xmlserver_test::expectDefaults(module);
    EXPECT_EQ(module.inputTag(1).str(), "templateText");
    EXPECT_EQ(module.outputTag(299).str(), "string_99");
}

}  // namespace
