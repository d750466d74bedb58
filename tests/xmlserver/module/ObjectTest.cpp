// XServer2 as an object: its defaults, and what copies and clones carry.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "LifeStateForTests.h"
#include "ServerTestSupport.h"
#include "SettingsForTests.h"
#include "TestSupport.h"
#include "XServer2.h"

namespace {

using xmlserver_test::expectDefaults;

// A template of 100 references of all three kinds, each with filler.
std::string fullTemplate() {
    // Each index from 0 to 99 is used once and the kind cycles with it: $i0, $r1, $s2, $i3 and so
    // on, which makes 34 integers, 33 reals and 33 strings.
    std::string text;
    for (int k = 0; k < XServer2::kValueCount; ++k) {
        text += std::string("$") + "irs"[k % 3] + std::to_string(k) + std::string(18, 'y');
    }
    return text;
}

// Non-default settings, every value set, and a compiled and rendered template of 100
// references to long values.
void fill(XServer2& module) {
    // The inputs and outputs get different values at each index, so a copy that mixed up the two
    // tables would show in expectSameContent.
    SettingsForTests::set(module.port, 8080);
    SettingsForTests::set(module.debug, true);
    SettingsForTests::set(module.disableBrowserCaching, true);
    SettingsForTests::set(module.synchOutputsWithInputs, false);
    SettingsForTests::set(module.numberOutputValues, 100);
    SettingsForTests::set(module.htmlRefreshInterval, 30000);
    LifeStateForTests::setClientSeen(module, true);
    for (int i = 0; i < XServer2::kValueCount; ++i) {
        module.inInts[i] = 1000 + i;
        module.inReals[i] = 0.5 + i;
        module.inStrings[i] = JString("in string " + std::to_string(i));
        module.outInts[i] = -1000000000 - i;
        module.outReals[i] = 1e20 + i;
        module.outStrings[i] = JString(std::string(60, static_cast<char>('a' + i % 26)));
    }
    // The order matters: compiling reads templateText, and rendering needs both the compiled form
    // and the output values set above.
    module.templateText = JString(fullTemplate());
    module.compileTemplate();
    module.renderTemplate();
}

// Compares what a copy must carry, including the compiled template and the page as they are
// stored. Nothing is compiled or rendered here, so a copy that had dropped either one fails. The
// server's run state is left out, because copies don't take it over.
void expectSameContent(const XServer2& copy, const XServer2& source) {
    EXPECT_EQ(copy.port, source.port);
    EXPECT_EQ(copy.debug, source.debug);
    EXPECT_EQ(copy.disableBrowserCaching, source.disableBrowserCaching);
    EXPECT_EQ(copy.synchOutputsWithInputs, source.synchOutputsWithInputs);
    EXPECT_EQ(copy.numberOutputValues, source.numberOutputValues);
    EXPECT_EQ(copy.htmlRefreshInterval, source.htmlRefreshInterval);
    EXPECT_EQ(copy.clientSeen, source.clientSeen);
    EXPECT_EQ(copy.inputCount, source.inputCount);
    EXPECT_EQ(copy.outputCount, source.outputCount);
    EXPECT_EQ(copy.templateText.str(), source.templateText.str());
    for (int i = 0; i < XServer2::kValueCount; ++i) {
        SCOPED_TRACE("value index " + std::to_string(i));
        EXPECT_EQ(copy.inInts[i], source.inInts[i]);
        EXPECT_EQ(copy.inReals[i], source.inReals[i]);
        EXPECT_EQ(copy.inStrings[i].str(), source.inStrings[i].str());
        EXPECT_EQ(copy.outInts[i], source.outInts[i]);
        EXPECT_EQ(copy.outReals[i], source.outReals[i]);
        EXPECT_EQ(copy.outStrings[i].str(), source.outStrings[i].str());
    }
    EXPECT_EQ(copy.compiledTemplate, source.compiledTemplate);
    EXPECT_EQ(copy.variableTypes, source.variableTypes);
    EXPECT_EQ(copy.variableIndexes, source.variableIndexes);
    EXPECT_EQ(copy.markerOffsets, source.markerOffsets);
    EXPECT_EQ(copy.page(), source.page());
}

TEST(XServer2Object, NewObjectHasEveryDefault) {
    XServer2 module;
    expectDefaults(module);
}

TEST(XServer2Object, CloneOfFullModuleCarriesEverything) {
    // fill turns debug on, so the lines written by compiling and rendering go to this capture.
    testing_support::DebugCapture quiet;
    XServer2 source;
    fill(source);
    ASSERT_EQ(source.variableTypes.size(), 100u);
    // The long values make about 5000 characters: 34 integers of 11, 33 reals of 28, 33 strings of
    // 60 and 100 fillers of 18.
    ASSERT_GT(source.page().size(), 4000u);

    std::unique_ptr<JObject> clone(source.clone());
    ASSERT_NE(clone, nullptr);
    // The class name is checked first because the static_cast below checks nothing itself.
    ASSERT_STREQ(clone->className(), "XServer2");
    expectSameContent(static_cast<XServer2&>(*clone), source);

    // A short page after the long one: the copy has the short one.
    source.templateText = JString("short $i1");
    source.compileTemplate();
    source.renderTemplate();
    XServer2 copy(source);
    expectSameContent(copy, source);
}

TEST(XServer2Object, CopyRendersFromItsOwnValues) {
    XServer2 source;
    // The literal %s must come through as text, although the compiled template marks its own
    // references with %s too.
    source.templateText = JString("a%sb $i0 $r1 $s2");
    source.compileTemplate();
    // The copy never compiles: it renders from the compiled template it took over, with its own
    // output values.
    XServer2 copy(source);
    copy.outInts[0] = 7;
    copy.outReals[1] = 2.5;
    copy.outStrings[2] = JString("z");
    copy.renderTemplate();
    EXPECT_EQ(copy.page(), "a%sb 7 2.500000 z");
    // Rendering the source after the copy shows that the copy's new values did not reach it. Its
    // string is still empty, so the page ends in a space.
    source.renderTemplate();
    EXPECT_EQ(source.page(), "a%sb 0 0.000000 ");
}

TEST(XServer2Object, AssignmentKeepsTheServerRunStateOfItsTarget) {
    XServer2 source;
    // These calls only set the fields to look like a running server; no server is started.
    LifeStateForTests::setServerState(source, server_state::kServing);
    LifeStateForTests::setStartPending(source, true);
    LifeStateForTests::setReadInput(source, 1);
    LifeStateForTests::setListenPort(source, 8080);
    source.requestedURL = JString("/i");
    SettingsForTests::set(source.port, 81);

    // The port is a setting and is carried over, while everything that describes a running server
    // starts afresh in the copy: stopped, nothing pending, no listening port, no request and no
    // live thread.
    XServer2 copy(source);
    EXPECT_EQ(copy.port, 81);
    EXPECT_EQ(copy.serverState, 0);
    EXPECT_FALSE(copy.startPending);
    EXPECT_EQ(copy.readInput, 0);
    EXPECT_EQ(copy.listenPort, 0);
    EXPECT_EQ(copy.requestedURL.length(), 0);
    EXPECT_FALSE(copy.serverThread->isAlive());

    XServer2 target;
    target = source;
    XServer2& alias = target;
    // Assigning an object to itself must leave its contents as they were, so port 81 has to
    // survive this as well as the assignment from source.
    target = alias;
    EXPECT_EQ(target.port, 81);
    EXPECT_EQ(target.serverState, 0);

    // The source never ran; let its destructor see it stopped.
    LifeStateForTests::setServerState(source, server_state::kStopped);
}

}  // namespace
