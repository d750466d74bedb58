// The real JLineTapObj plug-in, loaded as the host loads it.
#include <gtest/gtest.h>

#include <memory>

#include "JRegistry.h"
#include "TestSupport.h"

TEST(LineReaderPlugin, LoadingRegistersTheClassOnce) {
    testing_support::loadPlugins();
    JRegistry& registry = JRegistry::instance();
    // Exactly one, so a class registered twice fails as well. The tags further down show that the
    // object created by name really is the reader, with its own ports.
    EXPECT_EQ(registry.count("JLineTapObj"), 1);
    std::unique_ptr<JObject> made = registry.create("JLineTapObj");
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->className(), "JLineTapObj");
    auto* module = dynamic_cast<JModuleObj*>(made.get());
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->inputTag(0), "filename");
    EXPECT_EQ(module->outputTag(1), "file_is_open");
}
