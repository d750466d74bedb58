// XServer2 against nginx and against the reference dance, each in a process of its own and
// measured in one run, repetitions interleaved: sequential one-request connections, a
// sustained sequential load, concurrent clients, pages of 1 KiB, 64 KiB and 1 MiB (as they
// are; with a value changed before every request, the changed value shown in one reference of
// 30, in one reference only, or in every one; and with concurrent clients), sequential
// requests over TLS (against nginx over TLS with the same certificate), system calls a
// request, the time to start and to stop XServer2, the time from patchhost's exec to its first
// page and of patchhost --version, and the cost of bringing the 1 MiB page up to date beside
// the copy-and-format limit, timed in this process. Prints the medians, then the ratios last,
// each with its goal and whether it was met.
//
//   server_bench [--repetitions=3] [--sequential-requests=5000] [--sustained-seconds=60]
//                [--concurrent-seconds=20] [--concurrent-clients=8] [--syscall-requests=1000]
//                [--page-seconds=3] [--tls-requests=1000] [--start-rounds=20] [--render-rounds=7]
//                [--loads=sequential,sustained,concurrent,pages,changing,pages-concurrent,
//                         syscalls,startstop,tls,startup,render]
//                [--nginx=/usr/sbin/nginx] [--strace=/usr/bin/strace] [--patchhost=PATH]
//                [--baseline-patchhost=PATH]
//
// patchhost defaults to the one beside this program. --baseline-patchhost adds XServer2 as an
// earlier build of patchhost serves it (with its plug-in folder beside it) as one more server
// of every load, and the earlier patchhost's start beside this one's. bench/server/run.sh
// installs nginx and strace when missing, builds and runs this.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "LoadClient.h"
#include "PeerServers.h"
#include "RenderCost.h"
#include "ServerProcess.h"
#include "StartStop.h"
#include "StartUp.h"
#include "SyscallCount.h"
#include "TestSupport.h"

namespace server_bench {
namespace {

using namespace std::chrono_literals;

struct Options {
    int repetitions = 3;
    int sequentialRequests = 5000;
    int sustainedSeconds = 60;
    int concurrentSeconds = 20;
    int concurrentClients = 8;
    int syscallRequests = 1000;
    int pageSeconds = 3;
    int tlsRequests = 1000;
    int startRounds = 20;
    int renderRounds = 7;
    std::set<std::string> loads{"sequential", "sustained",        "concurrent", "pages",
                                "changing",   "pages-concurrent", "syscalls",   "startstop",
                                "tls",        "startup",          "render"};
    std::string nginx = "/usr/sbin/nginx";
    std::string strace = "/usr/bin/strace";
    std::string patchhost;
    std::string baselinePatchhost;
};

// One repetition of one load on one server.
struct Figures {
    double perSecond = 0;
    double refusedPerSecond = 0;
    double p50 = 0, p99 = 0;
    int refused = 0, failed = 0, wrong = 0;
    // Followed during the load where the plan asks for it; for the other plans it is the one count
    // taken just after the load.
    int timeWaitMax = 0;
};

struct LoadPlan {
    std::string name;  // "sequential /i"
    std::string path;
    int clients = 1;
    int requests = 0;
    std::chrono::milliseconds duration{0};
    bool sampleTimeWait = false;
    bool changeValue = false;  // a set request changes a value on the page before every request
    double goal = 0;           // the least ratio xserver2/nginx it is to reach, 0 for none
    bool tls = false;          // XServer2 and nginx over TLS, with the same certificate
};

// The set request sent before request i of a changing load: integer 0, which the pages show,
// takes the values 1 .. 9 in turn.
constexpr int kChangedValues = 9;
// i = 0 gives 1, i = 8 gives 9 and i = 9 gives 1 again. Neighbouring requests get different
// values, so the page differs each time.
std::string changeBefore(int i) { return "/set?i0=" + std::to_string(i % kChangedValues + 1); }

// The page rows' names: "1 KiB" for "/h-1k".
std::string sizeName(const std::string& path) {
    // Cuts off "/h-", then the unit: "/h-64k" becomes "64k" and then "64 KiB". A last letter other
    // than k reads as MiB, so a new unit needs a case of its own.
    const std::string size = path.substr(3);
    return size.substr(0, size.size() - 1) + (size.back() == 'k' ? " KiB" : " MiB");
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto eq = arg.find('=');
        const std::string name = arg.substr(0, eq), value = eq == std::string::npos ? "" : arg.substr(eq + 1);
        if (name == "--repetitions") {
            o.repetitions = std::stoi(value);
        } else if (name == "--sequential-requests") {
            o.sequentialRequests = std::stoi(value);
        } else if (name == "--tls-requests") {
            o.tlsRequests = std::stoi(value);
        } else if (name == "--sustained-seconds") {
            o.sustainedSeconds = std::stoi(value);
        } else if (name == "--concurrent-seconds") {
            o.concurrentSeconds = std::stoi(value);
        } else if (name == "--concurrent-clients") {
            o.concurrentClients = std::stoi(value);
        } else if (name == "--syscall-requests") {
            o.syscallRequests = std::stoi(value);
        } else if (name == "--page-seconds") {
            o.pageSeconds = std::stoi(value);
        } else if (name == "--start-rounds") {
            o.startRounds = std::stoi(value);
        } else if (name == "--render-rounds") {
            o.renderRounds = std::stoi(value);
        } else if (name == "--baseline-patchhost") {
            o.baselinePatchhost = value;
        } else if (name == "--nginx") {
            o.nginx = value;
        } else if (name == "--strace") {
            o.strace = value;
        } else if (name == "--patchhost") {
            o.patchhost = value;
        } else if (name == "--loads") {
            o.loads.clear();
            std::stringstream list(value);
            for (std::string item; std::getline(list, item, ',');) {
                o.loads.insert(item);
            }
        } else {
            throw std::runtime_error("unknown option " + arg);
        }
    }
    return o;
}

// Works on a copy, so the caller's order of repetitions is kept for printing. An even count gives
// the upper of the two middle values: of 4, the one at index 2.
double median(std::vector<double> v) {
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A missing or zero divisor gives 0 instead of infinity; that is what a comparison with an absent
// baseline comes to.
double ratio(double a, double b) { return b > 0 ? a / b : 0; }

// Every reply must be the one XServer2 gave first; nginx's the same body after its header. The
// body is compared where it lies in the reply: a copy would cost the client time that nginx's
// figures then carry, and a megabyte's copy is no small part of a megabyte's request.
ReplyCheck checkFor(Peer peer, const std::string& expected) {
    if (peer != Peer::nginx) {
        return [expected](const std::string& reply) { return reply == expected; };
    }
    const auto header = expected.find("\r\n\r\n");
    const std::string body = expected.rfind("HTTP/", 0) == 0 && header != std::string::npos
                                 ? expected.substr(header + 4)
                                 : expected;
    return [body](const std::string& reply) {
        const auto end = reply.find("\r\n\r\n");
        return reply.rfind("HTTP/1.1 200", 0) == 0 && end != std::string::npos &&
               std::string_view(reply).substr(end + 4) == body;
    };
}

class Bench {
public:
    explicit Bench(Options options) : o(std::move(options)) {
        const std::vector<int> cores = allowedCores();
        if (cores.size() >= 4) {
            // The bench's own thread keeps the first core, the server two, the clients the rest.
            mainCore = cores[0];
            // With 8 cores and 8 clients, the bench has the first, the server the next two, and
            // the clients the remaining five, shared round robin. The inner maximum keeps one
            // client core even for a client count below 1.
            setup.cores = {cores[1], cores[2]};
            clientCores.assign(cores.begin() + 3, cores.begin() + 3 +
                                                      std::min<long>(static_cast<long>(cores.size()) - 3,
                                                                     std::max(1, o.concurrentClients)));
        } else if (cores.size() >= 2) {
            // With two or three cores, server and clients get one each and the bench thread is
            // left unpinned. With a single core both lists stay empty, and runLoad() then pins no
            // client.
            setup.cores = {cores[0]};
            clientCores = {cores[1]};
        }
        coreCount = static_cast<int>(cores.size());
        if (mainCore >= 0) {
            // Threads started later inherit this core on Linux until they pin themselves, as the
            // load's clients do; the TIME_WAIT sampler stays on it.
            pinThisThread(mainCore);
        }

        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char scratch[] = "/tmp/server-bench-XXXXXX";
        if (!mkdtemp(scratch)) {
            throw std::runtime_error("mkdtemp failed");
        }
        setup.dir = scratch;
        // The resolved path of the running program, which unlike argv[0] does not depend on how it
        // was called: it starts the reference server and finds the patchhost beside it.
        setup.self = std::filesystem::read_symlink("/proc/self/exe").string();
        setup.patchhost = o.patchhost.empty()
                              ? (std::filesystem::path(setup.self).parent_path() / "patchhost").string()
                              : o.patchhost;
        setup.nginx = o.nginx;
        setup.baselinePatchhost = o.baselinePatchhost;
        peers = {Peer::xserver2, Peer::reference, Peer::nginx};
        if (!o.baselinePatchhost.empty()) {
            // Second place puts the baseline right under xserver2 in the tables, which follow the
            // order of peers.
            peers.insert(peers.begin() + 1, Peer::baseline);
        }
        // The first startPeer() in run() already names one of these files, so they have to exist
        // by the end of the constructor.
        writeTemplates(setup);
    }

    // What XServer2 answers is what the others are made to answer; a changing load's replies
    // are XServer2's for each value it sets.
    void learnReplies() {
        std::vector<std::string> paths{"/i", "/h"};
        for (const PageShape shape : {PageShape::cycling, PageShape::once, PageShape::every}) {
            paths.insert(paths.end(), sizedPagePaths(shape).begin(), sizedPagePaths(shape).end());
        }
        for (const std::string& path : paths) {
            const int port = testing_support::freePort();
            auto server = startPeer(Peer::xserver2, port, path, setup);
            replies[path] = requestOnce(port, requestFor(path), 5000ms);
            keepReply(setup, path, replies[path]);
            if (path.starts_with("/h-") && o.loads.count("changing")) {
                for (int i = 0; i < kChangedValues; ++i) {
                    requestOnce(port, requestFor(changeBefore(i)), 5000ms);
                    changedReplies[path].insert(requestOnce(port, requestFor(path), 5000ms));
                }
            }
        }
        std::printf("replies: /i %zu bytes, /h %zu bytes (100 references)", replies["/i"].size(),
                    replies["/h"].size());
        for (const std::string& path : sizedPagePaths()) {
            std::printf(", %s %zu bytes", path.c_str(), replies[path].size());
        }
        std::printf("; scratch folder %s\n", setup.dir.c_str());
    }

    // The loads the options ask for, each with its goal where it has one.
    std::vector<LoadPlan> planLoads() {
        std::vector<LoadPlan> plans;
        if (o.loads.count("sequential")) {
            plans.push_back({"sequential /i", "/i", 1, o.sequentialRequests, 0ms, false});
            plans.push_back({"sequential /h", "/h", 1, o.sequentialRequests, 0ms, false});
        }
        if (o.loads.count("tls")) {
            if (makeTlsCertificate(setup)) {
                for (const char* path : {"/i", "/h"}) {
                    LoadPlan plan{std::string("tls sequential ") + path, path, 1, o.tlsRequests, 0ms};
                    plan.tls = true;
                    plans.push_back(plan);
                }
            } else {
                std::printf("no TLS loads: the openssl command could not make a certificate\n");
            }
        }
        if (o.loads.count("sustained")) {
            plans.push_back({"sustained /i", "/i", 1, 0, std::chrono::seconds(o.sustainedSeconds), true});
        }
        if (o.loads.count("concurrent")) {
            plans.push_back({"concurrent /i", "/i", o.concurrentClients, 0,
                             std::chrono::seconds(o.concurrentSeconds), false});
        }
        const std::chrono::milliseconds pageTime = std::chrono::seconds(o.pageSeconds);
        // Kept pages leave as they lie; a changed one is brought up to date first, where its
        // value is shown: in one reference of 30 (the goal's page), once, or everywhere (no
        // goal: its render is weighed against the copy-and-format limit below).
        const double keptGoals[] = {1.3, 1.2, 1.2};
        constexpr double kChangingGoal = 1.0;
        for (std::size_t k = 0; k < sizedPagePaths().size(); ++k) {
            const std::string& path = sizedPagePaths()[k];
            const std::string size = sizeName(path);
            if (o.loads.count("pages")) {
                plans.push_back({"/h " + size, path, 1, 0, pageTime, false, false, keptGoals[k]});
            }
            if (o.loads.count("changing")) {
                plans.push_back(
                    {"/h " + size + " changing", path, 1, 0, pageTime, false, true, kChangingGoal});
                plans.push_back({"/h " + size + " changing, once", sizedPagePaths(PageShape::once)[k], 1, 0,
                                 pageTime, false, true, kChangingGoal});
                plans.push_back({"/h " + size + " changing, everywhere", sizedPagePaths(PageShape::every)[k],
                                 1, 0, pageTime, false, true});
            }
            if (o.loads.count("pages-concurrent")) {
                plans.push_back({"/h " + size + " " + std::to_string(o.concurrentClients) + " clients", path,
                                 o.concurrentClients, 0, pageTime, false});
            }
        }
        return plans;
    }

    void run() {
        learnReplies();
        const std::vector<LoadPlan> plans = planLoads();
        for (const LoadPlan& plan : plans) {
            measure(plan);
        }
        if (o.loads.count("syscalls")) {
            countCalls();
        }
        if (o.loads.count("startstop")) {
            startStop = measureStartStop(testing_support::freePort());
        }
        if (o.loads.count("startup")) {
            std::fprintf(stderr, "start-up ...\n");
            std::vector<std::string> programs{setup.patchhost};
            if (!o.baselinePatchhost.empty()) {
                programs.push_back(o.baselinePatchhost);
            }
            startUp = measureStartUp(programs, setup, o.startRounds);
        }
        if (o.loads.count("render")) {
            std::fprintf(stderr, "render ...\n");
            renderCosts = measureRenderCosts(o.renderRounds);
        }
        print(plans);
    }

private:
    // The servers take turns within each repetition, in an order that turns round, so that a
    // change in the machine's load falls on all alike. Each turn has a fresh port and process.
    void measure(const LoadPlan& plan) {
        std::fprintf(stderr, "%s ...\n", plan.name.c_str());
        const std::vector<Peer> turns = peersOf(plan);
        for (int rep = 0; rep < o.repetitions; ++rep) {
            for (std::size_t turn = 0; turn < turns.size(); ++turn) {
                const Peer peer = turns[(static_cast<std::size_t>(rep) + turn) % turns.size()];
                const int port = testing_support::freePort();
                auto server = startPeer(peer, port, plan.path, setup, plan.tls);
                Load load{port,
                          requestFor(plan.path),
                          checkFor(peer, replies[plan.path]),
                          plan.clients,
                          plan.requests,
                          plan.duration,
                          clientCores,
                          plan.tls,
                          nullptr};
                if (plan.changeValue) {
                    load.prelude = [](int i) { return requestFor(changeBefore(i)); };
                    if (peer == Peer::xserver2 || peer == Peer::baseline) {
                        load.check = [expected = changedReplies[plan.path]](const std::string& reply) {
                            return expected.count(reply) > 0;
                        };
                    }
                }
                std::atomic<bool> done{false};
                int timeWaitMax = 0;
                std::thread sampler;
                if (plan.sampleTimeWait) {
                    sampler = std::thread([&] {
                        while (!done) {
                            timeWaitMax = std::max(timeWaitMax, testing_support::timeWaitCount(port));
                            for (int i = 0; i < 100 && !done; ++i) {
                                std::this_thread::sleep_for(10ms);
                            }
                        }
                    });
                }
                const LoadResult r = runLoad(load);
                done = true;
                if (sampler.joinable()) {
                    sampler.join();
                }
                timeWaitMax = std::max(timeWaitMax, testing_support::timeWaitCount(port));
                server->stop();
                results[plan.name][peer].push_back({r.requestsPerSecond(), r.refusedPerSecond(),
                                                    r.percentileUs(0.5), r.percentileUs(0.99), r.refused,
                                                    r.failed, r.wrong, timeWaitMax});
            }
        }
    }

    // Sequential requests for /i, and for the largest page (fewer of them: each is a thousand
    // times the bytes).
    void countCalls() {
        std::fprintf(stderr, "system calls ...\n");
        for (const std::string& path : {std::string("/i"), sizedPagePaths().back()}) {
            const int requests = path == "/i" ? o.syscallRequests : std::max(1, o.syscallRequests / 10);
            for (Peer peer : peers) {
                const int port = testing_support::freePort();
                auto server = startPeer(peer, port, path, setup);
                Load load{port,  requestFor(path), checkFor(peer, replies[path]), 1, 100, 0ms, clientCores,
                          false, nullptr};
                runLoad(load);  // warm
                load.requests = requests;
                int answered = 0;
                auto count = countSyscalls(o.strace, server->pid(), setup.dir,
                                           [&] { answered = runLoad(load).answered; });
                server->stop();
                if (count && answered > 0) {
                    calls[path][peer] = {*count, answered};
                }
            }
        }
    }

    void print(const std::vector<LoadPlan>& plans) {
        printFigures(plans);
        printCalls();
        printStartStop();
        printStartUp();
        printRenderCosts();
        printRatios(plans);
    }

    // Medians of the starts, each program beside the other.
    void printStartUp() {
        if (startUp.empty()) {
            return;
        }
        std::printf("\n== patchhost's start, %d rounds, the programs in turn; medians\n", o.startRounds);
        std::printf("%-10s %22s %22s\n", "patchhost", "exec to first /h (us)", "--version (us)");
        for (std::size_t p = 0; p < startUp.size(); ++p) {
            std::printf("%-10s %22.0f %22.0f\n", p == 0 ? "this" : "baseline", median(startUp[p].firstPageUs),
                        median(startUp[p].versionUs));
        }
    }

    void printRenderCosts() {
        if (renderCosts.limit <= 0) {
            return;
        }
        const RenderCosts& r = renderCosts;
        std::printf("\n== the 1 MiB page brought up to date, in this process, %d rounds; medians\n",
                    o.renderRounds);
        std::printf("copy-and-format limit (the page copied, each reference's integer formatted): %.1f us\n",
                    r.limit);
        const std::pair<const char*, double> rows[] = {
            {"integer 0 changed, in one reference of 30", r.cyclingChange},
            {"integer 0 changed, in every reference", r.everyChange},
            {"the same, its text one character longer or shorter", r.everyLength},
            {"every reference to integer 0, rendered whole (a new template)", r.whole},
        };
        for (const auto& [name, us] : rows) {
            std::printf("%-64s %8.1f us  %.2fx the limit\n", name, us, ratio(us, r.limit));
        }
    }

    // Each load's table: one line per server, medians of the repetitions, counts summed.
    void printFigures(const std::vector<LoadPlan>& plans) {
        for (const LoadPlan& plan : plans) {
            std::printf("\n== %s: ", plan.name.c_str());
            if (plan.requests > 0) {
                std::printf("%d requests", plan.requests);
            } else {
                std::printf("%lld s", static_cast<long long>(plan.duration.count() / 1000));
            }
            std::printf(" a repetition, %d client(s), %d repetitions; medians, counts summed\n", plan.clients,
                        o.repetitions);
            std::printf("%-10s %10s %10s %9s %9s %8s %7s %6s %9s\n", "server", "answered/s", "refused/s",
                        "p50 us", "p99 us", "refused", "failed", "wrong", "TIME_WAIT");
            for (Peer peer : peersOf(plan)) {
                const auto& reps = results[plan.name][peer];
                std::vector<double> rate, refusedRate, p50, p99;
                int refused = 0, failed = 0, wrong = 0, timeWait = 0;
                for (const Figures& f : reps) {
                    rate.push_back(f.perSecond);
                    refusedRate.push_back(f.refusedPerSecond);
                    p50.push_back(f.p50);
                    p99.push_back(f.p99);
                    refused += f.refused;
                    failed += f.failed;
                    wrong += f.wrong;
                    timeWait = std::max(timeWait, f.timeWaitMax);
                }
                std::printf("%-10s %10.0f %10.1f %9.1f %9.1f %8d %7d %6d %9d\n", nameOf(peer), median(rate),
                            median(refusedRate), median(p50), median(p99), refused, failed, wrong, timeWait);
                std::string each;
                for (double v : rate) {
                    each += " " + std::to_string(static_cast<long>(v));
                }
                std::printf("%-10s answered/s of each repetition:%s\n", "", each.c_str());
            }
        }
    }

    void printCalls() {
        for (const auto& [path, byPeer] : calls) {
            std::printf("\n== system calls a request (strace -f -c on the server process, sequential %s)\n",
                        path.c_str());
            for (const auto& [peer, count] : byPeer) {
                std::printf("%-10s %7.2f  ", nameOf(peer), perRequest(path, peer));
                // At most ten calls a server, each divided by the answered requests: 2000 calls
                // over 1000 replies print as 2.00.
                for (size_t i = 0; i < count.first.byCall.size() && i < 10; ++i) {
                    std::printf(" %s %.2f", count.first.byCall[i].first.c_str(),
                                static_cast<double>(count.first.byCall[i].second) / count.second);
                }
                std::printf("\n");
            }
        }
    }

    void printStartStop() {
        // Empty when this load was not chosen; max_element on an empty vector would give an end
        // iterator that must not be read.
        if (!startStop.startUs.empty()) {
            std::printf("\n== XServer2 in this process, %zu starts and stops\n", startStop.startUs.size());
            std::printf("readInput 1 to first reply: median %.0f us, max %.0f us\n",
                        median(startStop.startUs),
                        *std::max_element(startStop.startUs.begin(), startStop.startUs.end()));
            std::printf("readInput 0 to thread ended: median %.0f us, max %.0f us\n",
                        median(startStop.stopUs),
                        *std::max_element(startStop.stopUs.begin(), startStop.stopUs.end()));
        }
    }

    // The goals, as ratios against the peers measured in the same run.
    void printRatios(const std::vector<LoadPlan>& plans) {
        std::printf(
            "\n== ratios (machine: %d cores; servers pinned to %s, load clients to %s, bench thread to %s)\n",
            coreCount, coreList(setup.cores).c_str(), coreList(clientCores).c_str(),
            mainCore >= 0 ? std::to_string(mainCore).c_str() : "any");
        for (const LoadPlan& plan : plans) {
            printRatio(plan);
        }
        printOtherRatios();
        for (const auto& [path, byPeer] : calls) {
            if (!byPeer.count(Peer::xserver2)) {
                continue;
            }
            std::printf("system calls a request for %s: xserver2 %.2f, reference %.2f, nginx %.2f",
                        path.c_str(), perRequest(path, Peer::xserver2), perRequest(path, Peer::reference),
                        perRequest(path, Peer::nginx));
            if (path == "/i") {
                std::printf("; goal (<= 9): %s", perRequest(path, Peer::xserver2) <= 9 ? "met" : "MISSED");
            }
            std::printf("\n");
        }
    }

    // The servers of a load: over TLS, XServer2 and nginx (the reference dance speaks none, and
    // a baseline may not either).
    std::vector<Peer> peersOf(const LoadPlan& plan) const {
        if (plan.tls) {
            return {Peer::xserver2, Peer::nginx};
        }
        return peers;
    }

    // A TLS load's ratios: no goal yet.
    void printTlsRatio(const LoadPlan& plan) {
        const std::string& n = plan.name;
        const bool exact =
            sumOf(n, Peer::xserver2, &Figures::wrong) == 0 && sumOf(n, Peer::xserver2, &Figures::failed) == 0;
        std::printf(
            "%-22s answered/s xserver2/nginx %.2f, p99 xserver2/nginx %.2f, xserver2 %s; no goal yet\n",
            n.c_str(),
            ratio(medianOf(n, Peer::xserver2, &Figures::perSecond),
                  medianOf(n, Peer::nginx, &Figures::perSecond)),
            ratio(medianOf(n, Peer::xserver2, &Figures::p99), medianOf(n, Peer::nginx, &Figures::p99)),
            exact ? "all exact" : "NOT ALL EXACT");
    }

    // One load's ratios and, where it has one, its goal.
    void printRatio(const LoadPlan& plan) {
        const std::string& n = plan.name;
        if (plan.tls) {
            printTlsRatio(plan);
            return;
        }
        const double vsNginx = ratio(medianOf(n, Peer::xserver2, &Figures::perSecond),
                                     medianOf(n, Peer::nginx, &Figures::perSecond));
        const double vsRef = ratio(medianOf(n, Peer::xserver2, &Figures::perSecond),
                                   medianOf(n, Peer::reference, &Figures::perSecond));
        std::printf("%-32s answered/s xserver2/nginx %.2f, xserver2/reference %.2f", n.c_str(), vsNginx,
                    vsRef);
        const double vsBaseline = ratio(medianOf(n, Peer::xserver2, &Figures::perSecond),
                                        medianOf(n, Peer::baseline, &Figures::perSecond));
        if (!o.baselinePatchhost.empty()) {
            std::printf(", xserver2/baseline %.2f", vsBaseline);
        }
        const bool exact =
            sumOf(n, Peer::xserver2, &Figures::wrong) == 0 && sumOf(n, Peer::xserver2, &Figures::failed) == 0;
        if (n == "sequential /i" || n == "sequential /h") {
            const double tail =
                ratio(medianOf(n, Peer::xserver2, &Figures::p99), medianOf(n, Peer::nginx, &Figures::p99));
            const bool ok = vsNginx >= (n == "sequential /i" ? 1.3 : 1.2) && tail <= 1.0 &&
                            sumOf(n, Peer::xserver2, &Figures::refused) == 0 &&
                            sumOf(n, Peer::xserver2, &Figures::wrong) == 0 &&
                            sumOf(n, Peer::xserver2, &Figures::failed) == 0;
            std::printf(", p99 xserver2/nginx %.2f; goal (>= %.1fx, p99 <= 1x, 0 refused, all exact): %s",
                        tail, n == "sequential /i" ? 1.3 : 1.2, ok ? "met" : "MISSED");
        } else if (n == "sustained /i") {
            const int tw = sumOf(n, Peer::xserver2, &Figures::timeWaitMax);
            std::printf(", TIME_WAIT max %d; goal (>= 1.2x, TIME_WAIT < 100): %s", tw,
                        vsNginx >= 1.2 && tw < 100 ? "met" : "MISSED");
        } else if (plan.goal > 0) {
            std::printf("; goal (>= %.1fx nginx, all exact): %s", plan.goal,
                        vsNginx >= plan.goal && exact ? "met" : "MISSED");
        } else if (plan.changeValue) {
            std::printf("; no goal (all exact: %s; its render beside the limit: below)",
                        exact ? "yes" : "NO");
        } else {
            std::printf("; no goal; refused/s xserver2 %.0f, reference %.0f, nginx %.0f",
                        medianOf(n, Peer::xserver2, &Figures::refusedPerSecond),
                        medianOf(n, Peer::reference, &Figures::refusedPerSecond),
                        medianOf(n, Peer::nginx, &Figures::refusedPerSecond));
        }
        std::printf("\n");
    }

    // The start against the baseline's (no slower), and the renders against the limit (the
    // worst page's change reported, with no goal).
    void printOtherRatios() {
        if (startUp.size() == 2) {
            const double page = ratio(median(startUp[0].firstPageUs), median(startUp[1].firstPageUs));
            const double version = ratio(median(startUp[0].versionUs), median(startUp[1].versionUs));
            std::printf(
                "start-up this/baseline: exec to first /h %.2f, --version %.2f; goal (<= 1.0 both): %s\n",
                page, version, page <= 1.0 && version <= 1.0 ? "met" : "MISSED");
        } else if (!startUp.empty()) {
            std::printf("start-up: exec to first /h %.0f us, --version %.0f us; no baseline given\n",
                        median(startUp[0].firstPageUs), median(startUp[0].versionUs));
        }
        if (renderCosts.limit > 0) {
            std::printf(
                "1 MiB page, every reference changed: %.2fx the copy-and-format limit (%.2fx when its "
                "length changes, %.2fx whole); no goal\n",
                ratio(renderCosts.everyChange, renderCosts.limit),
                ratio(renderCosts.everyLength, renderCosts.limit),
                ratio(renderCosts.whole, renderCosts.limit));
        }
    }

    // The median of a figure over a load's repetitions on one server.
    double medianOf(const std::string& load, Peer peer, double Figures::*field) {
        std::vector<double> v;
        for (const Figures& f : results[load][peer]) {
            v.push_back(f.*field);
        }
        return median(v);
    }

    // A count summed over a load's repetitions on one server (the TIME_WAIT count: its maximum).
    int sumOf(const std::string& load, Peer peer, int Figures::*field) {
        int total = 0;
        for (const Figures& f : results[load][peer]) {
            // Comparing the member pointers picks the rule: wrong counts of 2, 0 and 1 give 3,
            // while TIME_WAIT counts of 40, 55 and 50 give 55.
            total = field == &Figures::timeWaitMax ? std::max(total, f.*field) : total + f.*field;
        }
        return total;
    }

    // The average of system calls for each answered request, or 0 when path or peer was not
    // counted. It looks up with find, so asking adds no entry.
    double perRequest(const std::string& path, Peer peer) const {
        const auto forPath = calls.find(path);
        if (forPath == calls.end()) {
            return 0;
        }
        const auto found = forPath->second.find(peer);
        return found == forPath->second.end()
                   ? 0
                   : static_cast<double>(found->second.first.calls) / found->second.second;
    }

    Options o;
    PeerSetup setup;
    std::vector<Peer> peers;
    std::vector<int> clientCores;
    int mainCore = -1;
    int coreCount = 0;
    std::map<std::string, std::string> replies;
    std::map<std::string, std::set<std::string>> changedReplies;
    std::map<std::string, std::map<Peer, std::vector<Figures>>> results;
    std::map<std::string, std::map<Peer, std::pair<SyscallCount, int>>> calls;
    StartStopTimes startStop;
    std::vector<StartUpTimes> startUp;
    RenderCosts renderCosts;
};

}  // namespace
}  // namespace server_bench

int main(int argc, char** argv) {
    try {
        // Tested before parse(), which would throw on this option; the process started this way
        // serves and never builds a Bench.
        if (argc == 4 && std::string(argv[1]) == "--serve-reference") {
            return server_bench::serveReference(std::stoi(argv[2]), argv[3]);
        }
        server_bench::Bench bench(server_bench::parse(argc, argv));
        bench.run();
        // A missed goal is printed but does not change the exit status; 1 is returned when an
        // exception ended the run.
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "server_bench: %s\n", e.what());
        return 1;
    }
}
