// Threads: start once, waitFor, priorities that the system may refuse, and assignment over
// finished and running threads.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "JThread.h"
#include "TestSupport.h"

namespace {

using namespace std::chrono_literals;
using testing_support::waitUntil;

class Counter : public JObject {
public:
    void run() override {
        JThread::sleep(10);
        ++runs;
    }
    std::atomic<int> runs{0};
};

// Runs until released.
class Gate : public JObject {
public:
    void run() override {
        {
            std::unique_lock<std::mutex> guard(lock);
            opened.wait_for(guard, 10s, [&] { return open; });
        }
        finished = true;  // last: the test may destroy the gate once it sees this
    }
    void release() {
        {
            std::lock_guard<std::mutex> guard(lock);
            open = true;
        }
        opened.notify_all();
    }
    std::mutex lock;
    std::condition_variable opened;
    bool open = false;
    std::atomic<bool> finished{false};
};

TEST(Thread, StartsOnceAndWaitForJoins) {
    Counter body;
    JThread thread(&body);
    EXPECT_EQ(thread.waitFor(), 0);                   // never started: at once
    thread.setPriority(JThread::TNORM_PRIORITY + 1);  // usually refused: must not matter
    thread.start();
    thread.start();
    thread.waitFor();
    thread.waitFor();
    EXPECT_EQ(body.runs, 1);
    EXPECT_FALSE(thread.isAlive());

    JThread unbound;
    unbound.start();
    EXPECT_FALSE(unbound.isAlive());
}

// A body that waits for its own thread, as a module's close() may on its server thread.
class SelfWaiter : public JObject {
public:
    void run() override {
        self.waitFor();
        done = true;
    }
    JThread self{this};
    std::atomic<bool> done{false};
};

TEST(Thread, WaitForFromTheThreadItselfReturns) {
    SelfWaiter body;
    body.self.start();
    body.self.waitFor();
    EXPECT_TRUE(body.done);
}

TEST(Thread, AssigningOverAFinishedThreadStartsAFreshOne) {
    Counter first, second;
    JThread member;
    member = JThread(&first);
    member.start();
    member.waitFor();
    member = JThread(&second);
    member.start();
    member.waitFor();
    EXPECT_EQ(first.runs, 1);
    EXPECT_EQ(second.runs, 1);
}

TEST(Thread, AssigningOverARunningThreadNeitherBlocksNorStopsIt) {
    Gate gate;
    Counter next;
    {
        JThread member(&gate);
        member.start();
        EXPECT_TRUE(member.isAlive());
        member = JThread(&next);  // the gate's thread is still running
        member.start();
        member.waitFor();
        EXPECT_EQ(next.runs, 1);
        EXPECT_FALSE(gate.finished);
    }  // its last JThread is gone too
    gate.release();
    EXPECT_TRUE(waitUntil([&] { return gate.finished.load(); }, 10s));
    JThread::sleep(20);  // the detached thread leaves run() and ends
}

}  // namespace
