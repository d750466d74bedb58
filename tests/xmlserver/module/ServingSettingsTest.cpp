// Settings changed while the server runs: stored content and the property dialog change the
// port for the next start only; the running listener keeps its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "JPatch.h"
#include "JPersistence.h"
#include "SettingsForTests.h"
#include "ShellCommand.h"
#include "SourceModule.h"
#include "TestSupport.h"
#include "XServer2.h"

namespace {

using namespace std::chrono_literals;
using testing_support::freePort;
using testing_support::SourceModule;
using testing_support::waitUntil;

// The HTTP status a real client gets for the page on port, or "000" when nothing answers.
std::string statusOnPort(int port) {
    return testing_support::runCommand(
               "curl -s -o /dev/null -m 5 -w '%{http_code}' http://127.0.0.1:" + std::to_string(port) + "/h",
               30)
        .text;
}

TEST(ServerSettingsWhileServing, NewPortWaitsForTheNextStart) {
    JPatch patch;
    auto* server = static_cast<XServer2*>(patch.addModule("server", std::make_unique<XServer2>()));
    auto* toggle = static_cast<SourceModule*>(
        patch.addModule("switch", std::make_unique<SourceModule>(std::vector<int>{JIntegerData::id})));
    patch.connect(toggle, 0, server, 0);

    const int first = freePort(), restored = freePort(), edited = freePort();
    ASSERT_NE(first, 0);
    SettingsForTests::set(server->port, first);
    toggle->send(0, 1);
    ASSERT_TRUE(waitUntil([&] { return server->serverState != 0; }, 5s, &patch));
    EXPECT_EQ(statusOnPort(first), "200");

    JDictionary stored;
    stored.put("port", std::make_shared<JInteger>(restored));
    static_cast<JObject&>(*server).readContent(stored);
    JIntegerProperty property(JString("port"), edited, 80, 10000);
    EXPECT_TRUE(server->updateProperty(property));
    EXPECT_EQ(server->port, edited);
    EXPECT_NE(server->serverState, 0) << "neither stops the server";
    EXPECT_EQ(statusOnPort(first), "200") << "the running listener keeps its port";

    toggle->send(0, 0);
    toggle->send(0, 1);
    ASSERT_TRUE(waitUntil([&] { return server->serverState != 0; }, 5s, &patch));
    EXPECT_EQ(statusOnPort(edited), "200");
    EXPECT_EQ(statusOnPort(first), "000");
    toggle->send(0, 0);
    patch.deliverPending();
}

}  // namespace
