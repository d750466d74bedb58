// Values through a real patch: arriving on XServer2's inputs, mirrored (or not) to its
// outputs, announced, and fetched by linked modules during the announcement.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "JPatch.h"
#include "LifeStateForTests.h"
#include "SettingsForTests.h"
#include "SourceModule.h"
#include "TestSupport.h"
#include "XServer2.h"

namespace {

using testing_support::ProbeModule;
using testing_support::SourceModule;

constexpr int kSourceInt = 0;
constexpr int kSourceReal = 1;
constexpr int kSourceString = 2;

// A source of each kind feeds the server; a probe input n is linked to server output n, for
// all 300 outputs, so every announcement is seen with the value fetched during it.
class XServer2Engine : public ::testing::Test {
protected:
    void SetUp() override {
        source = static_cast<SourceModule*>(
            patch.addModule("source", std::make_unique<SourceModule>(std::vector<int>{
                                          JIntegerData::id, JRealData::id, JStringData::id})));
        server = static_cast<XServer2*>(patch.addModule("server", std::make_unique<XServer2>()));
        std::vector<int> types;
        types.reserve(XServer2::kOutputCount);
        for (int n = 0; n < XServer2::kOutputCount; ++n) {
            types.push_back(server->outputType(n));
        }
        probe = static_cast<ProbeModule*>(patch.addModule("probe", std::make_unique<ProbeModule>(types)));
        for (int n = 0; n < XServer2::kOutputCount; ++n) {
            patch.connect(server, n, probe, n);
        }
    }

    void feed(int sourceOutput, int input) { patch.connect(source, sourceOutput, server, input); }

    std::vector<std::string> announcements() const { return probe->arrivalTexts(); }

    JPatch patch;
    SourceModule* source = nullptr;
    XServer2* server = nullptr;
    ProbeModule* probe = nullptr;
};

TEST_F(XServer2Engine, ArrivingValuesAreMirroredAndAnnounced) {
    feed(kSourceInt, 7);                             // int_5
    feed(kSourceReal, 107);                          // real_5
    feed(kSourceString, 207);                        // string_5
    patch.connect(source, kSourceInt, server, 101);  // int_99

    source->send(kSourceInt, 42);
    EXPECT_EQ(announcements(), (std::vector<std::string>{"15=42", "297=42"}));
    EXPECT_EQ(server->inInts[5], 42);
    EXPECT_EQ(server->outInts[5], 42);
    EXPECT_EQ(server->inInts[99], 42);
    EXPECT_EQ(server->outInts[99], 42);

    probe->clear();
    source->send(kSourceReal, 2.5);
    source->send(kSourceString, std::string("hello"));
    EXPECT_EQ(announcements(), (std::vector<std::string>{"16=2.5", "17=hello"}));
    EXPECT_EQ(server->inReals[5], 2.5);
    EXPECT_EQ(server->outStrings[5].str(), "hello");
}

TEST_F(XServer2Engine, WithoutMirroringValuesAreOnlyStored) {
    feed(kSourceInt, 7);
    feed(kSourceReal, 107);
    feed(kSourceString, 207);
    source->send(kSourceInt, 1);
    SettingsForTests::set(server->synchOutputsWithInputs, false);
    probe->clear();

    source->send(kSourceInt, 2);
    source->send(kSourceReal, 3.5);
    source->send(kSourceString, std::string("new"));
    EXPECT_TRUE(announcements().empty());
    EXPECT_EQ(server->inInts[5], 2);
    EXPECT_EQ(server->inReals[5], 3.5);
    EXPECT_EQ(server->inStrings[5].str(), "new");

    // A linked module still fetches the old output values.
    int fetchedInt = -1;
    double fetchedReal = -1;
    JString fetchedString("old");
    JLinkObj link(server, 15, probe, 15);
    server->access(15, link, JIntegerData(fetchedInt));
    server->access(16, link, JRealData(fetchedReal));
    server->access(17, link, JStringData(fetchedString));
    EXPECT_EQ(fetchedInt, 1);
    EXPECT_EQ(fetchedReal, 0.0);
    EXPECT_EQ(fetchedString.str(), "");

    // Turning mirroring on again copies nothing that came before.
    SettingsForTests::set(server->synchOutputsWithInputs, true);
    EXPECT_EQ(server->outInts[5], 1);
}

TEST_F(XServer2Engine, TemplateIsCompiledAndRenderedWithoutAnnouncement) {
    feed(kSourceString, 1);
    server->outInts[0] = 7;
    SettingsForTests::set(server->debug, true);
    testing_support::DebugCapture capture;
    source->send(kSourceString, std::string("<p>$i0 100%</p>"));
    EXPECT_TRUE(announcements().empty());
    EXPECT_EQ(server->templateText.str(), "<p>$i0 100%</p>");
    EXPECT_EQ(server->page(), "<p>7 100%</p>");
    EXPECT_EQ(capture.lines(),
              (std::vector<std::string>{"templateText is:", "<p>$i0 100%</p>", "<p>%s 100%</p>",
                                        "ServerOutput:", "<p>7 100%</p>"}));

    SettingsForTests::set(server->debug, false);
    capture.clear();
    source->send(kSourceString, std::string("$z"));
    EXPECT_EQ(capture.lines(),
              (std::vector<std::string>{"Unknown variable referenced in template:", "line 1, column 1: z"}));
}

TEST_F(XServer2Engine, NumbersOutsideThePortsAreIgnored) {
    JLinkObj link(source, kSourceInt, server, 302);
    server->engine(302, link);
    server->engine(-1, link);
    server->engine(1000000, link);
    EXPECT_EQ(source->fetches, 0);

    const int outputs[] = {300, 301, -1, -3, 100000};
    for (int output : outputs) {
        int fetched = 11;
        double real = 1.5;
        JString text("kept");
        server->access(output, link, JIntegerData(fetched));
        server->access(output, link, JRealData(real));
        server->access(output, link, JStringData(text));
        EXPECT_EQ(fetched, 11) << "output " << output;
        EXPECT_EQ(real, 1.5) << "output " << output;
        EXPECT_EQ(text.str(), "kept") << "output " << output;
    }
    // A wrapper of another kind than the output's is left alone too.
    double real = 1.5;
    server->access(0, link, JRealData(real));
    EXPECT_EQ(real, 1.5);
}

// An output wired back to one of the module's own inputs: the engine fetches from the
// module's own access while the set request that started it has let go of the tables.
TEST_F(XServer2Engine, OutputsWiredBackIntoTheSameModule) {
    patch.connect(server, 2, server, 1);  // string_0 to templateText
    patch.connect(server, 0, server, 3);  // int_0 to int_1
    server->requestedURL = JString("/set?i0=5&s0=<$i1>");
    server->buildReply();
    EXPECT_EQ(server->outInts[1], 5);
    EXPECT_EQ(server->templateText.str(), "<$i1>");
    EXPECT_EQ(server->page(), "<5>");
    EXPECT_EQ(announcements(), (std::vector<std::string>{"0=5", "3=5", "2=<$i1>"}));
}

// A set request made on another thread while the host's thread sends values: its
// announcements reach the probe on the host's thread, with the values that were set.
TEST_F(XServer2Engine, SetRequestFromAnotherThreadIsDeliveredOnTheHostThread) {
    feed(kSourceInt, 2);
    std::thread serverThread([this] {
        server->requestedURL = JString("/set?i1=5&s1=x");
        server->buildReply();
    });
    for (int i = 0; i < 200; ++i) {
        source->send(kSourceInt, i);
    }
    serverThread.join();
    ASSERT_TRUE(testing_support::waitUntil([&] { return probe->arrivals().size() >= 202; },
                                           std::chrono::seconds(5), &patch));
    std::vector<std::string> fromSet;
    for (const auto& arrival : probe->arrivals()) {
        EXPECT_EQ(arrival.thread, std::this_thread::get_id());
        if (arrival.input != 0) {
            fromSet.push_back(std::to_string(arrival.input) + "=" + arrival.value);
        }
    }
    EXPECT_EQ(fromSet, (std::vector<std::string>{"3=5", "5=x"}));
}

// Input 0 starts and stops the server; here the two calls are recorded instead.
class StartStopRecorder : public XServer2 {
public:
    void startServer(int startPort) override { calls.push_back("start " + std::to_string(startPort)); }
    void close() override { calls.push_back("close"); }
    std::vector<std::string> calls;
};

TEST(XServer2ReadInput, StartsAndStopsByTheServerState) {
    struct Case {
        int stateBefore;
        int value;
        const char* call;
    } cases[] = {
        {0, 1, "start 8081"}, {0, -3, "start 8081"}, {1, 1, nullptr}, {2, 7, nullptr},
        {1, 0, "close"},      {2, 0, "close"},       {0, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("state " + std::to_string(c.stateBefore) + ", value " + std::to_string(c.value));
        JPatch patch;
        auto* source = static_cast<SourceModule*>(
            patch.addModule("source", std::make_unique<SourceModule>(std::vector<int>{JIntegerData::id})));
        auto* server =
            static_cast<StartStopRecorder*>(patch.addModule("server", std::make_unique<StartStopRecorder>()));
        patch.connect(source, 0, server, 0);
        SettingsForTests::set(server->port, 8081);
        LifeStateForTests::setServerState(*server, static_cast<std::uint8_t>(c.stateBefore));
        source->send(0, c.value);
        EXPECT_EQ(server->readInput, c.value);
        std::vector<std::string> expected;
        if (c.call != nullptr) {
            expected.push_back(c.call);
        }
        EXPECT_EQ(server->calls, expected);
        LifeStateForTests::setServerState(*server, server_state::kStopped);  // it never ran
    }
}

}  // namespace
