// Starting and stopping XServer2 the way a wired module does.
#include "StartStop.h"
#include "SettingsForTests.h"

#include <chrono>
#include <memory>
#include <vector>

#include "JModuleObj.h"
#include "JPatch.h"
#include "LoadClient.h"
#include "PeerServers.h"
#include "SourceModule.h"
#include "XServer2.h"

namespace server_bench {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 50;

}  // namespace

// The engine's close() returns only once the thread has ended, so the stop is timed whole.
StartStopTimes measureStartStop(int port) {
    JPatch patch;
    patch.bindHostThread();
    auto made = std::make_unique<XServer2>();
    SettingsForTests::set(made->port, port);
    auto* server = static_cast<XServer2*>(patch.addModule("server", std::move(made)));
    // Sends readInput to the server, as a wired module does.
    auto* control = static_cast<testing_support::SourceModule*>(patch.addModule(
        "switch", std::make_unique<testing_support::SourceModule>(std::vector<int>{JIntegerData::id})));
    patch.connect(control, 0, server, 0);

    StartStopTimes times;
    for (int round = 0; round < kRounds; ++round) {
        const auto began = Clock::now();
        control->send(0, 1);
        if (requestOnce(port, requestFor("/i"), 5000ms).empty()) {
            break;
        }
        const auto answered = Clock::now();
        control->send(0, 0);
        const auto stopped = Clock::now();
        patch.deliverPending();
        times.startUs.push_back(std::chrono::duration<double, std::micro>(answered - began).count());
        times.stopUs.push_back(std::chrono::duration<double, std::micro>(stopped - answered).count());
    }
    return times;
}

}  // namespace server_bench
