// A request whose reply cannot get the memory it needs is dropped with its connection and a
// debug line; the process and the server go on.
#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "RawClient.h"
#include "ReplacedAllocator.h"
#include "ServedPatch.h"

namespace server_test {
namespace {

TEST(OutOfMemoryTest, APageThatCannotBeMadeDropsItsRequestOnly) {
    testing_support::DebugCapture debug;
    ServedPatch served;
    ASSERT_TRUE(served.start());
    served.setTemplate("$s0$s0$s0$s0");
    {
        std::lock_guard<JCriticalSection> guard(served.server->tableLock);
        served.server->outStrings[0] = JString(std::string(1 << 20, 'v'));
        served.server->pageChanged();
    }

    testing_support::allocation::failAbove = 2 << 20;  // the page needs 4 MiB
    const Exchange dropped = request(served.port, "GET /h HTTP/1.0\r\n\r\n");
    testing_support::allocation::failAbove = 0;
    EXPECT_TRUE(dropped.connected);
    EXPECT_FALSE(dropped.timedOut);
    EXPECT_EQ(dropped.reply, "");
    EXPECT_TRUE(debug.waitForLine("request dropped: out of memory", 2000ms));

    ASSERT_TRUE(served.waitListening());
    const Exchange page = request(served.port, "GET /h HTTP/1.0\r\n\r\n");
    EXPECT_EQ(page.reply.size(), (4u << 20) + std::string("HTTP/1.1 200 OK\r\nContent-Length: 4194304\r\n"
                                                          "Content-Type: text/html\r\n\r\n")
                                                  .size());
}

}  // namespace
}  // namespace server_test
