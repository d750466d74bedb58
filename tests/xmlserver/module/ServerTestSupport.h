// Helpers of the XServer2 tests: the check of every default.
//
// Header only, and the defaults check reads members alone, so a test that gets its XServer2
// from the loaded plug-in (without linking xmlserver_core) can use it too.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "XServer2.h"

namespace xmlserver_test {

// Every default of a new XServer2.
inline void expectDefaults(XServer2& module) {
    EXPECT_STREQ(module.className(), "XServer2");
    EXPECT_EQ(module.inputCount, 302);
    EXPECT_EQ(module.outputCount, 300);
    EXPECT_EQ(module.port, 80);
    EXPECT_EQ(module.numberOutputValues, 1);
    EXPECT_EQ(module.htmlRefreshInterval, 0);
    EXPECT_TRUE(module.synchOutputsWithInputs);
    EXPECT_FALSE(module.debug);
    EXPECT_FALSE(module.disableBrowserCaching);
    EXPECT_EQ(module.serverState, 0);
    EXPECT_FALSE(module.clientSeen);
    EXPECT_FALSE(module.startPending);
    EXPECT_EQ(module.readInput, 0);
    EXPECT_EQ(module.templateText.length(), 0);
    EXPECT_EQ(module.requestedURL.length(), 0);
    for (int i = 0; i < XServer2::kValueCount; ++i) {
        SCOPED_TRACE("value index " + std::to_string(i));
        EXPECT_EQ(module.inInts[i], 0);
        EXPECT_EQ(module.inReals[i], 0.0);
        EXPECT_EQ(module.inStrings[i].length(), 0);
        EXPECT_EQ(module.outInts[i], 0);
        EXPECT_EQ(module.outReals[i], 0.0);
        EXPECT_EQ(module.outStrings[i].length(), 0);
    }
    EXPECT_TRUE(module.compiledTemplate.empty());
    EXPECT_TRUE(module.variableTypes.empty());
    EXPECT_TRUE(module.variableIndexes.empty());
    EXPECT_TRUE(module.markerOffsets.empty());
    EXPECT_TRUE(module.page().empty());
}

}  // namespace xmlserver_test
