// What the server announces reaches the patch whole: every setting of a set request is its own
// announcement, with its own value, and a server stopped while it waits for room in the host's
// queue stops at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ClientSockets.h"
#include "JPatch.h"
#include "RawClient.h"
#include "ServedPatch.h"

namespace server_test {
namespace {

// The host's thread delivers only after the whole request was applied on the server's thread:
// each delivery still brings the value of its own setting, not the output's last one.
TEST(AnnouncementsTest, EverySettingOfASetRequestIsAnnouncedWithItsValue) {
    ServedPatch served;
    ASSERT_TRUE(served.start());
    EXPECT_EQ(request(served.port, "GET /set?i0=1&i0=2&i0=3&r0=1&i0=4&s1=a&s1=bc HTTP/1.0\r\n\r\n").reply,
              "values set");
    EXPECT_EQ(served.announcements(),
              (std::vector<std::string>{"0=1", "0=2", "0=3", "1=1", "0=4", "5=a", "5=bc"}));
}

// The host's thread delivers nothing while set requests fill its queue; then it stops the
// server, whose thread is waiting for room: the stop must not wait for the host's own thread.
TEST(AnnouncementsTest, AStopEndsTheServersWaitForRoomInTheHostsQueue) {
    testing_support::DebugCapture debug;
    ServedPatch served;
    ASSERT_TRUE(served.start());
    std::string items;
    while (items.size() < 4900) {
        items += "i0=1&";
    }
    const std::string text = "GET /set?" + items + " HTTP/1.0\r\n\r\n";
    const int perRequest = static_cast<int>(items.size() / 5);
    const int requests = static_cast<int>(JPatch::kMaxQueuedAnnouncements) / perRequest + 1;
    for (int i = 0; i < requests - 1; ++i) {
        ASSERT_EQ(request(served.port, text).reply, "values set");
    }
    // This one's items fill the queue: its thread waits, and its client for the reply.
    const int waiting = connectClient(served.port);
    ASSERT_GE(waiting, 0);
    ASSERT_EQ(testing_support::sendBytes(waiting, text.data(), text.size()), static_cast<long>(text.size()));
    ASSERT_TRUE(testing_support::waitUntil([&] { return served.patch.threadsWaitingForRoom() == 1; }, 10s));

    const auto began = std::chrono::steady_clock::now();
    served.server->close();
    EXPECT_LT(std::chrono::steady_clock::now() - began, 2s);
    EXPECT_FALSE(served.server->serverThread->isAlive());
    testing_support::closeSocket(waiting);
    const std::vector<std::string> lines = debug.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "broadcast of output 0 of a XServer2 dropped: the module is stopping"),
              lines.end());
    // What was queued before the stop is still delivered.
    EXPECT_EQ(static_cast<int>(served.announcements().size()),
              static_cast<int>(JPatch::kMaxQueuedAnnouncements));
}

}  // namespace
}  // namespace server_test
