// The server's life through a real patch: start, serve, stop and restart; close() and reset()
// from each state; a port in use; destroying a serving module.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ClientSockets.h"

#include "RawClient.h"
#include "ServedPatch.h"
#include "SettingsForTests.h"

namespace server_test {
namespace {

using Clock = std::chrono::steady_clock;

const std::string kZeros = "0,0,0,0,0,0,0,0,0,0";
constexpr auto kStopBound = 2000ms;  // generous: the benchmark reports the real stop latency

bool refused(int port) {
    int fd = connectClient(port, 0ms);
    if (fd >= 0) {
        testing_support::closeSocket(fd);
    }
    return fd < 0;
}

// A listener of the test's own on port, so that the server cannot open one; -1 on failure.
// reuseAddress lets it bind beside connections that still hold the port.
int listenOn(int port, bool reuseAddress) {
    const int fd = testing_support::tcpSocket();
    if (reuseAddress) {
        testing_support::setReuseAddress(fd);
    }
    if (!testing_support::bindLoopback(fd, port) || !testing_support::listenOn(fd, 1)) {
        testing_support::closeSocket(fd);
        return -1;
    }
    return fd;
}

// Half a request: the server is inside the request handling, waiting for the rest.
int midRequestClient(ServedPatch& served) {
    int fd = connectClient(served.port);
    EXPECT_GE(fd, 0);
    EXPECT_TRUE(served.waitServing());
    EXPECT_EQ(testing_support::sendBytes(fd, "GET /i HT", 9), 9);
    return fd;
}

TEST(ServerLifecycleTest, StartServeStopRestartWithTheTraceInOrder) {
    testing_support::DebugCapture capture;
    ServedPatch served(true);
    const int threadsBefore = threadCount();
    ASSERT_TRUE(served.start());
    EXPECT_FALSE(served.server->startPending);  // the start is over once it listens

    const Exchange got = request(served.port, "GET /i HTTP/1.0\r\n\r\n");
    EXPECT_EQ(got.reply, kZeros);
    ASSERT_TRUE(served.waitListening());
    ASSERT_TRUE(served.waitFor([&] {
        auto lines = capture.lines();
        return std::count(lines.begin(), lines.end(), "try to connect") == 2;
    }));
    std::vector<std::string> lines = capture.lines();
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[0], "try to connect");
    EXPECT_EQ(lines[1], "connected!");
    EXPECT_EQ(lines[2], "connected");
    EXPECT_EQ(lines[3].rfind("socketHandle is ", 0), 0u) << lines[3];
    EXPECT_EQ(lines[4], "got result");
    EXPECT_EQ(lines[5], "requestedURL is:");
    EXPECT_EQ(lines[6], "/i");
    EXPECT_EQ(lines[7], "dataBuf now: GET /i HTTP/1.0\r\n\r\n");
    EXPECT_EQ(lines[8], kZeros);
    EXPECT_EQ(lines[9], "send result is 19");
    EXPECT_EQ(lines[10], "try to connect");  // listening again
    capture.clear();

    served.setReadInput(0);  // close() returns only after the thread has ended
    EXPECT_EQ(served.server->serverState, server_state::kStopped);
    EXPECT_FALSE(served.server->serverThread->isAlive());
    EXPECT_EQ(threadCount(), threadsBefore);
    EXPECT_EQ(capture.lines(), std::vector<std::string>{"connected!"});
    EXPECT_TRUE(refused(served.port));

    ASSERT_TRUE(served.start());
    EXPECT_EQ(request(served.port, "GET /i HTTP/1.0\r\n\r\n").reply, kZeros);
}

// close() as the host calls it, with readInput still 1: the thread ends whatever it was doing.
TEST(ServerLifecycleTest, CloseFromEachStateEndsTheThread) {
    const struct {
        const char* name;
        std::function<int(ServedPatch&)> reach;  // returns a client socket to close later, or -1
    } cases[] = {
        {"listening", [](ServedPatch&) { return -1; }},
        {"idle client connected",
         [](ServedPatch& served) {
             int fd = connectClient(served.port);
             EXPECT_TRUE(served.waitServing());
             return fd;
         }},
        {"mid-request", midRequestClient},
        {"between connections",
         [](ServedPatch& served) {
             EXPECT_EQ(request(served.port, "GET /i HTTP/1.0\r\n\r\n").reply, kZeros);
             return -1;
         }},
        {"sending a reply that the client does not read",
         [](ServedPatch& served) {
             {
                 std::lock_guard<JCriticalSection> guard(served.server->tableLock);
                 served.server->inStrings[0] = JString(std::string(std::size_t{8} * 1024 * 1024, 'v'));
             }
             int fd = connectClient(served.port);
             EXPECT_EQ(testing_support::sendBytes(fd, "GET /s HTTP/1.0\r\n\r\n", 19), 19);
             std::this_thread::sleep_for(200ms);  // the reply fills the socket's buffers meanwhile
             return fd;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ServedPatch served;
        const int threadsBefore = threadCount();
        ASSERT_TRUE(served.start());
        const int client = c.reach(served);

        const auto began = Clock::now();
        served.server->close();
        EXPECT_LT(Clock::now() - began, kStopBound);
        EXPECT_FALSE(served.server->serverThread->isAlive());
        EXPECT_EQ(served.server->serverState, server_state::kStopped);
        EXPECT_EQ(threadCount(), threadsBefore);
        EXPECT_TRUE(refused(served.port));
        if (client >= 0) {
            EXPECT_FALSE(readToEnd(client, 2000ms).timedOut);  // the connection went too
            testing_support::closeSocket(client);
        }
        // Still 1 on readInput: a stopped server starts again on the next non-zero value.
        ASSERT_TRUE(served.start());
        EXPECT_EQ(request(served.port, "GET /i HTTP/1.0\r\n\r\n").reply, kZeros);
    }
}

TEST(ServerLifecycleTest, ResetWhileListeningStopsUntilTheNextStart) {
    ServedPatch served;
    ASSERT_TRUE(served.start());
    served.server->reset();
    ASSERT_TRUE(served.waitThreadEnded());
    EXPECT_EQ(served.server->serverState, server_state::kStopped);
    EXPECT_EQ(served.server->readInput, 1);
    EXPECT_TRUE(refused(served.port));

    // A start that comes while the old thread may still be ending runs the server all the same.
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(served.start());
        served.server->reset();
    }
    ASSERT_TRUE(served.start());
    EXPECT_EQ(request(served.port, "GET /i HTTP/1.0\r\n\r\n").reply, kZeros);
}

TEST(ServerLifecycleTest, ResetWhileServingDropsTheClientAndListensAgain) {
    ServedPatch served;
    ASSERT_TRUE(served.start());
    const int client = midRequestClient(served);
    served.server->reset();
    const Exchange dropped = readToEnd(client, 2000ms);
    testing_support::closeSocket(client);
    // The connection goes; a reply may have been on its way for the half request already.
    EXPECT_FALSE(dropped.timedOut);
    ASSERT_TRUE(served.waitListening());
    EXPECT_EQ(request(served.port, "GET /i HTTP/1.0\r\n\r\n").reply, kZeros);
}

TEST(ServerLifecycleTest, PortInUseIsReportedAndTheNextStartTriesAgain) {
    testing_support::DebugCapture capture;  // debug is off: these lines are written anyway
    ServedPatch served;
    const int blocker = listenOn(served.port, false);
    ASSERT_GE(blocker, 0);

    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        served.setReadInput(1);
        ASSERT_TRUE(served.waitThreadEnded());
        const std::vector<std::string> lines = capture.lines();
        ASSERT_EQ(lines.size(), 2u * attempt);
        EXPECT_EQ(lines[lines.size() - 2], "got exception");
        EXPECT_NE(lines.back().find(std::to_string(served.port)), std::string::npos) << lines.back();
        EXPECT_NE(lines.back().find("bind"), std::string::npos) << lines.back();
        EXPECT_NE(lines.back().find(testing_support::kOnWindows ? "Address already in use"
                                                                : std::strerror(EADDRINUSE)),
                  std::string::npos)
            << lines.back();
        EXPECT_EQ(served.server->serverState, server_state::kStopped);
        EXPECT_FALSE(served.server->startPending);
        served.setReadInput(0);
    }

    testing_support::closeSocket(blocker);
    ASSERT_TRUE(served.start());
    EXPECT_EQ(request(served.port, "GET /i HTTP/1.0\r\n\r\n").reply, kZeros);
}

// A listener that cannot be reopened after a connection: the client still has its reply, the
// thread ends with the two lines and leaves serverState 0, so the face shows it stopped and
// the next 1 on readInput starts it again.
TEST(ServerLifecycleTest, ListenerLostAfterAConnectionEndsTheThreadAfterTheReply) {
    PM_LINUX_ONLY(
        "on Windows no other socket can take the port while a client is served (SO_EXCLUSIVEADDRUSE)");
    testing_support::DebugCapture capture;  // debug is off: these lines are written anyway
    ServedPatch served;
    ASSERT_TRUE(served.start());
    const int client = connectClient(served.port);
    ASSERT_GE(client, 0);
    ASSERT_TRUE(served.waitServing());

    // While the client is served there is no listener: another socket takes the port (beside
    // the connection, which holds it too).
    const int blocker = listenOn(served.port, true);
    ASSERT_GE(blocker, 0);

    const std::string text = "GET /i HTTP/1.0\r\n\r\n";
    ASSERT_EQ(testing_support::sendBytes(client, text.data(), text.size()), static_cast<long>(text.size()));
    const Exchange got = readToEnd(client, 2000ms);
    testing_support::closeSocket(client);
    EXPECT_EQ(got.reply, kZeros);
    EXPECT_FALSE(got.reset);
    EXPECT_FALSE(got.timedOut);
    ASSERT_TRUE(served.waitThreadEnded());
    const std::vector<std::string> lines = capture.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "got exception");
    EXPECT_EQ(served.server->serverState, server_state::kStopped);

    testing_support::closeSocket(blocker);
    served.setReadInput(1);
    ASSERT_TRUE(served.waitListening());
    EXPECT_EQ(request(served.port, text).reply, kZeros);
}

// The port setting is not checked against 65535: the listener takes its low 16 bits.
TEST(ServerLifecycleTest, PortAbove65535ListensOnItsLow16Bits) {
    ServedPatch served;
    SettingsForTests::set(served.server->port, served.port + 65536);
    ASSERT_TRUE(served.start());
    EXPECT_EQ(request(served.port, "GET /i HTTP/1.0\r\n\r\n").reply, kZeros);
}

TEST(ServerLifecycleTest, DestroyingAServingModuleStopsItFirst) {
    ServedPatch served;
    const int threadsBefore = threadCount();
    ASSERT_TRUE(served.start());
    const int client = midRequestClient(served);
    const auto began = Clock::now();
    served.patch.removeModule(served.server);
    EXPECT_LT(Clock::now() - began, kStopBound);
    EXPECT_EQ(threadCount(), threadsBefore);
    EXPECT_FALSE(readToEnd(client, 2000ms).timedOut);
    testing_support::closeSocket(client);
    EXPECT_TRUE(refused(served.port));
}

TEST(ServerLifecycleTest, OneServerThreadPerModule) {
    ServedPatch served;
    const int threadsBefore = threadCount();
    ASSERT_TRUE(served.start());
    served.setReadInput(1);  // again while running: nothing
    served.server->startServer(served.port);
    EXPECT_EQ(threadCount(), threadsBefore + 1);

    // While the thread reopens its listener after a dropped connection, serverState is 0 and
    // the engine asks for a start: the running thread goes on alone.
    for (int round = 0; round < 20; ++round) {
        const int client = midRequestClient(served);
        served.server->reset();
        served.setReadInput(1);
        testing_support::closeSocket(client);
        ASSERT_TRUE(served.waitListening());
        EXPECT_EQ(threadCount(), threadsBefore + 1);
    }
    EXPECT_EQ(request(served.port, "GET /i HTTP/1.0\r\n\r\n").reply, kZeros);
}

}  // namespace
}  // namespace server_test
