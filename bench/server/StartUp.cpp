// The start of patchhost timed from outside, as a service manager or a script sees it.
#include "StartUp.h"

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "ClientSockets.h"
#include "ServerProcess.h"
#include "TestSupport.h"

namespace server_bench {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::seconds kLimit{10};

// The first whole reply to request on port, tried again at once while the connection is refused
// (a start is a few milliseconds: waiting a millisecond between tries would blur it).
bool firstReply(int port, const std::string& request, Clock::time_point deadline) {
    while (Clock::now() < deadline) {
        const int fd = testing_support::connectTo("127.0.0.1", port);
        if (fd < 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(20));
            continue;
        }
        bool replied = false;
        // MSG_NOSIGNAL turns a connection the server has closed into a failed send, where SIGPIPE
        // would end the benchmark.
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(request.size())) {
            char buffer[4096];
            ssize_t n;
            // Reads until the connection ends or fails, so the time covers the reply to its end
            // and not just its first bytes. The content itself is dropped.
            while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) {
                replied = true;
            }
        }
        ::close(fd);
        // A connection that closed without a byte is no reply; the loop connects again until the
        // deadline.
        if (replied) {
            return true;
        }
    }
    return false;
}

double microsecondsSince(Clock::time_point began) {
    return std::chrono::duration<double, std::micro>(Clock::now() - began).count();
}

}  // namespace

// A program that misses its limit ends the whole measurement with an exception, and the times
// gathered so far are lost.
std::vector<StartUpTimes> measureStartUp(const std::vector<std::string>& patchhosts, const PeerSetup& setup,
                                         int rounds) {
    std::vector<StartUpTimes> times(patchhosts.size());
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t turn = 0; turn < patchhosts.size(); ++turn) {
            // Rotates the order so that no program keeps the same place: with three, round 0 runs
            // 0,1,2 and round 1 runs 1,2,0.
            const std::size_t p = (static_cast<std::size_t>(round) + turn) % patchhosts.size();
            const int port = testing_support::freePort();
            const std::vector<std::string> serving = xserver2Command(patchhosts[p], port, "/h", setup);
            const std::string log = setup.dir + "/start-" + std::to_string(port) + ".log";
            // Taken before the constructor, so fork and exec are part of the measured start.
            auto began = Clock::now();
            {
                // The inner block ends this server before the --version run is timed, so the two
                // do not compete for the cores. Its stop comes after the time is stored and is not
                // counted.
                ServerProcess host(serving, setup.cores, log);
                if (!firstReply(port, requestFor("/h"), began + kLimit)) {
                    throw std::runtime_error(patchhosts[p] + " served no page within 10 s (see " + log + ")");
                }
                times[p].firstPageUs.push_back(microsecondsSince(began));
            }
            began = Clock::now();
            ServerProcess version({patchhosts[p], "--version"}, setup.cores, log);
            // waitForExit looks every 20 microseconds, so polling adds little to the time. On a
            // timeout the exception unwinds through version, whose destructor stops the process.
            if (!version.waitForExit(kLimit)) {
                throw std::runtime_error(patchhosts[p] + " --version did not end within 10 s");
            }
            times[p].versionUs.push_back(microsecondsSince(began));
        }
    }
    return times;
}

}  // namespace server_bench
