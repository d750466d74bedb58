// A thousand starts and stops with a client connecting throughout leave the open descriptors
// and the threads of the process where they were.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ClientSockets.h"

#include "RawClient.h"
#include "ServedPatch.h"

namespace server_test {
namespace {

constexpr int kCycles = 1000;

TEST(ServerNoLeakTest, StartStopCyclesLeaveDescriptorsAndThreads) {
    ServedPatch served;
    const int descriptorsBefore = descriptorCount();
    const int threadsBefore = threadCount();

    std::atomic<bool> done{false};
    std::atomic<int> answered{0};
    std::thread client;
    // Stops and joins the client on every way out of the test, a failed assertion included.
    struct StopClient {
        std::atomic<bool>& done;
        std::thread& thread;
        ~StopClient() {
            done = true;
            if (thread.joinable()) {
                thread.join();
            }
        }
    } stopClient{done, client};
    client = std::thread([&] {
        while (!done) {
            int fd = connectClient(served.port, 20ms);
            if (fd < 0) {
                continue;
            }
            const std::string request = "GET /i HTTP/1.0\r\n\r\n";
            // A stop may have reset the connection already: no SIGPIPE for this test.
            (void)!testing_support::sendBytes(fd, request.data(), request.size());
            if (!readToEnd(fd, 2000ms).reply.empty()) {
                ++answered;
            }
            testing_support::closeSocket(fd);
        }
    });

    for (int cycle = 0; cycle < kCycles; ++cycle) {
        ASSERT_TRUE(served.start()) << "cycle " << cycle;
        if (cycle % 10 == 0) {
            // Now and then wait for the client to be answered, so stops find it at every stage.
            const int seen = answered;
            served.waitFor([&] { return answered > seen; }, 200ms);
        }
        served.setReadInput(0);
        ASSERT_FALSE(served.server->serverThread->isAlive()) << "cycle " << cycle;
    }
    done = true;
    client.join();
    served.patch.deliverPending();

    EXPECT_GT(answered, 0);
    // A joined thread leaves the count at once on Linux; Windows (Wine under load) may take a
    // while to let its thread object go. A leak never comes back to the count before.
    EXPECT_TRUE(served.waitFor([&] { return descriptorCount() == descriptorsBefore; }, 10s))
        << descriptorCount() << " descriptors, " << descriptorsBefore << " before";
    EXPECT_TRUE(served.waitFor([&] { return threadCount() == threadsBefore; }, 10s))
        << threadCount() << " threads, " << threadsBefore << " before";
}

}  // namespace
}  // namespace server_test
