// A patch around one XServer2 on a free loopback port, driven the way the host drives it: a
// driver module feeds readInput, templateText and int_0 .. int_9, and a probe records what
// arrives from the server's outputs 0 .. 29 (the first ten values of each kind).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "JModuleObj.h"
#include "JPatch.h"
#include "SourceModule.h"
#include "TestSupport.h"
#include "XServer2.h"

namespace server_test {

using namespace std::chrono_literals;

// The outputs of the driver, a source module: 0 an integer (to readInput), 1 a string (to
// templateText), 2 .. 11 integers (to int_0 .. int_9).
struct Driver {
    static constexpr int kReadInput = 0;
    static constexpr int kTemplate = 1;
    static constexpr int kFirstInt = 2;
    static constexpr int kIntCount = 10;
};

class ServedPatch {
public:
    static constexpr int kProbedOutputs = 30;
    static constexpr auto kWait = 5000ms;  // generous bound for every wait of a test

    explicit ServedPatch(bool debug = false);
    ~ServedPatch();

    void setReadInput(int value) { driver->send(Driver::kReadInput, value); }
    void setTemplate(const std::string& text) { driver->send(Driver::kTemplate, text); }
    void setInputInt(int index, int value) { driver->send(Driver::kFirstInt + index, value); }

    // Starts the server and waits until it listens; false when it did not.
    bool start();
    // Bounded waits that deliver the patch's queued work meanwhile.
    bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout = kWait);
    // Listening, and the start over: the thread sets serverState to listening just before it
    // clears startPending, so a test that saw only the state could still find the start pending.
    bool waitListening() {
        return waitFor(
            [this] { return server->serverState == server_state::kListening && !server->startPending; });
    }
    bool waitServing() {
        return waitFor([this] { return server->serverState == server_state::kServing; });
    }
    bool waitThreadEnded() {
        return waitFor([this] { return !server->serverThread->isAlive(); });
    }
    // The probe's arrivals as "output=value", after delivering what is queued.
    std::vector<std::string> announcements();

    JPatch patch;
    XServer2* server = nullptr;
    testing_support::SourceModule* driver = nullptr;
    testing_support::ProbeModule* probe = nullptr;
    int port = 0;
};

// Threads of this process, from /proc/self/task.
int threadCount();
// Open descriptors of this process, from /proc/self/fd.
int descriptorCount();

}  // namespace server_test
