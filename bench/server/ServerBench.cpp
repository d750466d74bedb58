// XServer2's server against the reference server, measured in one run: sequential and
// concurrent one-request connections, and the time to start and to stop. Prints the ratios.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "JModuleObj.h"
#include "JPatch.h"
#include "LoadClient.h"
#include "ReferenceServer.h"
#include "SourceModule.h"
#include "TestSupport.h"
#include "XServer2.h"

namespace server_bench {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kRequests = 500;       // per load and round
constexpr int kRounds = 6;
constexpr int kConcurrentClients = 8;
constexpr int kStartStopRounds = 50;
constexpr auto kGiveUp = 5000ms;     // one request, refusals included
const std::string kRequest = "GET /i HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
const std::string kReply = "0,0,0,0,0,0,0,0,0,0";  // what XServer2 answers to /i here

// XServer2 in a patch on this thread, the patch's host thread.
struct ServedModule {
    explicit ServedModule(int portNumber) {
        patch.bindHostThread();
        auto made = std::make_unique<XServer2>();
        made->port = portNumber;
        server = static_cast<XServer2*>(patch.addModule("server", std::move(made)));
        // Sends readInput to the server, as a wired module does.
        control = static_cast<testing_support::SourceModule*>(patch.addModule(
            "switch", std::make_unique<testing_support::SourceModule>(std::vector<int>{JIntegerData::id})));
        patch.connect(control, 0, server, 0);
    }
    // Bounded: the start is over once the server listens.
    bool waitListening() {
        const auto deadline = Clock::now() + kGiveUp;
        while (server->serverState != 1) {
            if (Clock::now() >= deadline) {
                return false;
            }
            patch.waitForPending(1ms);
            patch.deliverPending();
        }
        return true;
    }
    JPatch patch;
    XServer2* server;
    testing_support::SourceModule* control;
};

std::map<std::string, LoadResult> loads;
std::vector<double> startUs, stopUs;

// The load runs on its own threads; this thread, the patch's host thread, delivers what the
// server thread queues (its repaints) meanwhile, as a host does.
LoadResult loadWhileHosting(JPatch* patch, int port, int clients) {
    LoadResult result;
    std::atomic<bool> done{false};
    std::thread load([&] {
        result = runLoad(port, kRequest, kRequests, clients, kGiveUp);
        done = true;
    });
    while (!done) {
        if (patch != nullptr) {
            patch->waitForPending(10ms);
            patch->deliverPending();
        } else {
            std::this_thread::sleep_for(10ms);
        }
    }
    load.join();
    return result;
}

void merge(LoadResult& into, const LoadResult& round) {
    into.answered += round.answered;
    into.refused += round.refused;
    into.failed += round.failed;
    into.seconds += round.seconds;
    into.latenciesUs.insert(into.latenciesUs.end(), round.latenciesUs.begin(), round.latenciesUs.end());
}

// The reference and XServer2 take turns, round by round, so that a change in the machine's
// load during the run falls on both alike.
// Each round has fresh ports: the connections a server closes stay in TIME_WAIT on its port,
// and the kernel's check at every new bind grows with their number.
void runAlternating(benchmark::State& state, int clients, const std::string& mode) {
    for (auto _ : state) {
        LoadResult reference, module;
        for (int round = 0; round < kRounds; ++round) {
            {
                const int port = testing_support::freePort();
                ReferenceServer server(port, kReply);
                merge(reference, loadWhileHosting(nullptr, port, clients));
            }
            const int port = testing_support::freePort();
            ServedModule served(port);
            served.control->send(0, 1);
            if (!served.waitListening()) {
                state.SkipWithError("XServer2 did not listen");
                return;
            }
            merge(module, loadWhileHosting(&served.patch, port, clients));
            served.control->send(0, 0);
        }
        state.SetIterationTime(reference.seconds + module.seconds);
        state.counters["ref_req_per_s"] = reference.requestsPerSecond();
        state.counters["req_per_s"] = module.requestsPerSecond();
        state.counters["ref_p99_us"] = reference.percentileUs(0.99);
        state.counters["p99_us"] = module.percentileUs(0.99);
        state.counters["refused"] = module.refused;
        loads["reference/" + mode] = reference;
        loads["xserver2/" + mode] = module;
    }
}

void BM_Sequential(benchmark::State& s) { runAlternating(s, 1, "sequential"); }
void BM_Concurrent(benchmark::State& s) { runAlternating(s, kConcurrentClients, "concurrent"); }

// readInput 1 to the first answered request, and readInput 0 to the end of the thread (the
// engine's close() returns only then), with the server idle and listening.
void BM_XServer2StartStop(benchmark::State& state) {
    const int port = testing_support::freePort();
    for (auto _ : state) {
        ServedModule served(port);
        double total = 0;
        for (int round = 0; round < kStartStopRounds; ++round) {
            const auto began = Clock::now();
            served.control->send(0, 1);
            if (!requestOnce(port, kRequest, kGiveUp)) {
                state.SkipWithError("no reply after a start");
                return;
            }
            const auto answered = Clock::now();
            served.control->send(0, 0);
            const auto stopped = Clock::now();
            served.patch.deliverPending();
            startUs.push_back(std::chrono::duration<double, std::micro>(answered - began).count());
            stopUs.push_back(std::chrono::duration<double, std::micro>(stopped - answered).count());
            total += std::chrono::duration<double>(stopped - began).count();
        }
        state.SetIterationTime(total);
    }
}

BENCHMARK(BM_Sequential)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Concurrent)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XServer2StartStop)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

double median(std::vector<double> v) {
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double ratio(double a, double b) { return b > 0 ? a / b : 0; }

void printSummary() {
    std::printf("\n%-24s %10s %10s %10s %8s %7s\n", "load", "req/s", "p50 us", "p99 us", "refused",
                "failed");
    for (const auto& [name, r] : loads) {
        std::printf("%-24s %10.0f %10.1f %10.1f %8d %7d\n", name.c_str(), r.requestsPerSecond(),
                    r.percentileUs(0.5), r.percentileUs(0.99), r.refused, r.failed);
    }
    for (const char* mode : {"sequential", "concurrent"}) {
        const auto ref = loads.find(std::string("reference/") + mode);
        const auto mod = loads.find(std::string("xserver2/") + mode);
        if (ref == loads.end() || mod == loads.end()) {
            continue;
        }
        std::printf("%s: XServer2/reference req/s %.2f, p50 %.2f, p99 %.2f\n", mode,
                    ratio(mod->second.requestsPerSecond(), ref->second.requestsPerSecond()),
                    ratio(mod->second.percentileUs(0.5), ref->second.percentileUs(0.5)),
                    ratio(mod->second.percentileUs(0.99), ref->second.percentileUs(0.99)));
        if (std::string(mode) == "sequential") {
            const double speed = ratio(mod->second.requestsPerSecond(), ref->second.requestsPerSecond());
            const double tail = ratio(mod->second.percentileUs(0.99), ref->second.percentileUs(0.99));
            std::printf("goal (req/s >= 0.85x, p99 <= 1.5x, no refused request): %s\n",
                        speed >= 0.85 && tail <= 1.5 && mod->second.refused == 0 ? "met" : "MISSED");
        }
    }
    if (!startUs.empty()) {
        std::printf("readInput 1 to first reply: median %.0f us, max %.0f us (%zu starts)\n",
                    median(startUs), *std::max_element(startUs.begin(), startUs.end()), startUs.size());
        std::printf("readInput 0 to thread ended: median %.0f us, max %.0f us\n", median(stopUs),
                    *std::max_element(stopUs.begin(), stopUs.end()));
    }
}

}  // namespace
}  // namespace server_bench

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    server_bench::printSummary();
    benchmark::Shutdown();
    return 0;
}
