// Helpers of the XServer2 tests: the defaults check and a module that sends values into a patch.
//
// Header only, and the defaults check reads members alone, so a test that gets its XServer2
// from the loaded plug-in (without linking xmlserver_core) can use it too.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "JModuleObj.h"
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

// A module with outputs of the given types that announces a value when told to.
class SourceModule : public JAddObj {
public:
    explicit SourceModule(std::vector<int> outputTypes) : types(std::move(outputTypes)) {
        inputCount = 0;
        outputCount = static_cast<int>(types.size());
    }
    const char* className() const override { return "SourceModule"; }
    JObject* clone() const override { return new SourceModule(*this); }
    JString outputTag(int n) override { return JString("out" + std::to_string(n)); }
    int outputType(int n) override {
        return n >= 0 && n < outputCount ? types[static_cast<size_t>(n)] : 0;
    }
    void access(int, JLinkObj&, const JDataType& data) override {
        ++fetches;
        if (data.typeId() == JIntegerData::id) {
            static_cast<int&>(static_cast<const JIntegerData&>(data)) = intValue;
        } else if (data.typeId() == JRealData::id) {
            static_cast<double&>(static_cast<const JRealData&>(data)) = realValue;
        } else if (data.typeId() == JStringData::id) {
            static_cast<JString&>(static_cast<const JStringData&>(data)) = stringValue;
        }
    }

    void send(int output, int value) {
        intValue = value;
        broadcast(output);
    }
    void send(int output, double value) {
        realValue = value;
        broadcast(output);
    }
    void send(int output, const std::string& value) {
        stringValue = JString(value);
        broadcast(output);
    }

    int intValue = 0;
    double realValue = 0.0;
    JString stringValue;
    int fetches = 0;

private:
    std::vector<int> types;
};

}  // namespace xmlserver_test
