// Starting and stopping XServer2 the way a wired module does.
#include "StartStop.h"

#include <chrono>
#include <memory>

#include "JModuleObj.h"
#include "JPatch.h"
#include "LoadClient.h"
#include "PeerServers.h"
#include "XServer2.h"

namespace server_bench {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 50;

// Sends readInput to the server, as a wired module does.
class Switch : public JAddObj {
public:
    Switch() {
        inputCount = 0;
        outputCount = 1;
    }
    const char* className() const override { return "Switch"; }
    JObject* clone() const override { return new Switch(*this); }
    int outputType(int) override { return JIntegerData::id; }
    void access(int, JLinkObj&, const JDataType& data) override {
        static_cast<int&>(static_cast<const JIntegerData&>(data)) = value;
    }
    void set(int v) {
        value = v;
        broadcast(0);
    }

private:
    int value = 0;
};

}  // namespace

// The engine's close() returns only once the thread has ended, so the stop is timed whole.
StartStopTimes measureStartStop(int port) {
    JPatch patch;
    patch.bindHostThread();
    auto made = std::make_unique<XServer2>();
    made->port = port;
    auto* server = static_cast<XServer2*>(patch.addModule("server", std::move(made)));
    auto* control = static_cast<Switch*>(patch.addModule("switch", std::make_unique<Switch>()));
    patch.connect(control, 0, server, 0);

    StartStopTimes times;
    for (int round = 0; round < kRounds; ++round) {
        const auto began = Clock::now();
        control->set(1);
        if (requestOnce(port, requestFor("/i"), 5000ms).empty()) break;
        const auto answered = Clock::now();
        control->set(0);
        const auto stopped = Clock::now();
        patch.deliverPending();
        times.startUs.push_back(std::chrono::duration<double, std::micro>(answered - began).count());
        times.stopUs.push_back(std::chrono::duration<double, std::micro>(stopped - answered).count());
    }
    return times;
}

}  // namespace server_bench
