// Requests cut short on real loopback sockets, by the client's reset or by the host's stop or
// reset, repeated: a cut set request sets nothing, and a reset never leaves a server that
// listens on a dead socket.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "ClientSockets.h"

#include "RawClient.h"
#include "ServedPatch.h"
#include "SettingsForTests.h"

namespace server_test {
namespace {

using Clock = std::chrono::steady_clock;

const std::string kZeros = "0,0,0,0,0,0,0,0,0,0";

// Rounds of each race, within a time bound so that slow builds (sanitizers) stay short.
constexpr int kRounds = 20;
constexpr int kResetRounds = 2000;
constexpr auto kResetRoundsTime = 4s;

bool outputsUntouched(ServedPatch& served) {
    std::lock_guard<JCriticalSection> guard(served.server->tableLock);
    return served.server->outInts[0] == 0 && served.server->outStrings[0].length() == 0;
}

// A client that has sent the first part of a set request and waits: the server is in its
// receive, holding what came.
int partialSetRequest(ServedPatch& served) {
    const int fd = connectClient(served.port);
    EXPECT_GE(fd, 0);
    EXPECT_TRUE(served.waitServing());
    const std::string part = "GET /set?i0=12&s0=hel";
    EXPECT_EQ(testing_support::sendBytes(fd, part.data(), part.size()), static_cast<long>(part.size()));
    return fd;
}

TEST(CutRequestTest, ASetRequestCutByTheClientsResetSetsNothing) {
    PM_LINUX_ONLY("Wine reads a peer's reset as an orderly end of stream (recv gives 0, not WSAECONNRESET)");
    ServedPatch served;
    ASSERT_TRUE(served.start());
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        const int fd = partialSetRequest(served);
        testing_support::setAbortiveClose(fd);  // the close sends a reset, at once after the data
        testing_support::closeSocket(fd);
        ASSERT_TRUE(served.waitListening());
        EXPECT_TRUE(outputsUntouched(served));
    }
    EXPECT_TRUE(served.announcements().empty());
}

// A stop (readInput 0), or a restart on another port, while a partial set request waits.
TEST(CutRequestTest, ASetRequestCutByTheServersStopSetsNothing) {
    for (const bool restartOnAnotherPort : {false, true}) {
        SCOPED_TRACE(restartOnAnotherPort ? "restart on another port" : "stop");
        ServedPatch served;
        ASSERT_TRUE(served.start());
        for (int round = 0; round < kRounds; ++round) {
            SCOPED_TRACE(round);
            const int fd = partialSetRequest(served);
            std::this_thread::sleep_for(5ms);  // the part is received meanwhile
            served.setReadInput(0);
            if (restartOnAnotherPort) {
                served.port = testing_support::freePort();
                SettingsForTests::set(served.server->port, served.port);
            }
            EXPECT_FALSE(readToEnd(fd, 2000ms).timedOut);
            testing_support::closeSocket(fd);
            ASSERT_TRUE(served.start());
            EXPECT_TRUE(outputsUntouched(served));
        }
        EXPECT_TRUE(served.announcements().empty());
    }
}

// A reset at any moment after a request: the server either ends (and starts again on the next
// 1 on readInput) or goes on serving. Before the listener was in place, a reset could shut it
// down unseen, leaving a server that looked listening and refused every client for good.
TEST(CutRequestTest, AResetAtAnyMomentLeavesNoDeadListener) {
    ServedPatch served;
    ASSERT_TRUE(served.start());
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pauseUs(0, 150);
    const auto began = Clock::now();
    int round = 0;
    for (; round < kResetRounds && Clock::now() - began < kResetRoundsTime; ++round) {
        SCOPED_TRACE(round);
        // The reset follows the reply closely, while the server opens its next listener.
        const int fd = connectClient(served.port);
        ASSERT_GE(fd, 0);
        const std::string text = "GET /i HTTP/1.0\r\n\r\n";
        ASSERT_EQ(testing_support::sendBytes(fd, text.data(), text.size()), static_cast<long>(text.size()));
        std::string reply;
        char buffer[64];
        long n = 0;
        while (reply.size() < kZeros.size() &&
               (n = testing_support::recvBytes(fd, buffer, sizeof buffer)) > 0) {
            reply.append(buffer, static_cast<std::size_t>(n));
        }
        ASSERT_EQ(reply, kZeros);
        // Spun, not slept: a sleep this short lasts far longer than asked.
        const auto resetAt = Clock::now() + std::chrono::microseconds(pauseUs(random));
        while (Clock::now() < resetAt) {
        }
        served.server->reset();
        testing_support::closeSocket(fd);
        const bool ended = served.waitFor([&] { return !served.server->serverThread->isAlive(); }, 200ms);
        if (!ended) {
            // Still running: then it serves.
            const Exchange got = exchange(served.port, {{"GET /i HTTP/1.0\r\n\r\n", 0}}, false, 2000ms);
            ASSERT_EQ(got.reply, kZeros) << "a live thread that serves no one";
        }
        served.setReadInput(0);
        ASSERT_TRUE(served.start());
    }
    RecordProperty("rounds", round);
}

}  // namespace
}  // namespace server_test
