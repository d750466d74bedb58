// The signal thread of patchhost: a stop request to the host loop, then a bounded wait for it.
#include "StopSignals.h"

#include <poll.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <string>
#include <system_error>

namespace {

// Says why on standard error and ends the program without running any destructor: the host's
// thread may be inside any of them. The line is dropped rather than block when standard error
// is a pipe that nobody empties.
[[noreturn]] void endNow(const std::string& why) {
    pollfd room{STDERR_FILENO, POLLOUT, 0};
    if (poll(&room, 1, 100) > 0 && (room.revents & POLLOUT)) {
        const std::string line = "patchhost: " + why + "; exiting now\n";
        [[maybe_unused]] const ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
    }
    _exit(1);
}

}  // namespace

StopSignals::StopSignals() {
    // Without the two events the signals are left alone, so that they still end the program.
    if (stopEvent.descriptor() < 0 || finished.descriptor() < 0) {
        return;
    }
    signals.emplace();
    if (signals->descriptor() < 0) {
        return;
    }
    try {
        watcher = std::thread([this] { watch(); });
        requests = stopEvent.descriptor();
    } catch (const std::system_error&) {
        // No thread to watch the grace time: the host loop takes the signals itself, for the
        // clean stop alone.
        requests = signals->descriptor();
    }
}

StopSignals::~StopSignals() {
    if (!watcher.joinable()) {
        return;
    }
    finished.raise();
    watcher.join();
}

void StopSignals::watch() {
    using Clock = std::chrono::steady_clock;
    bool stopAsked = false;
    Clock::time_point deadline;
    for (;;) {
        int timeout = -1;
        if (stopAsked) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                endNow("the patch did not stop within " + std::to_string(kGraceMilliseconds / 1000) +
                       " s of the stop signal");
            }
            timeout = static_cast<int>(left.count());
        }
        pollfd watched[2] = {{finished.descriptor(), POLLIN, 0}, {signals->descriptor(), POLLIN, 0}};
        if (poll(watched, 2, timeout) < 0 && errno != EINTR) {
            return;
        }
        if (watched[0].revents & POLLIN) {
            return;
        }
        while (signals->take()) {
            if (stopAsked) {
                endNow("a second stop signal came");
            }
            stopAsked = true;
            deadline = Clock::now() + std::chrono::milliseconds(kGraceMilliseconds);
            stopEvent.raise();
        }
    }
}
