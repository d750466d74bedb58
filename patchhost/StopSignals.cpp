// The signal thread of patchhost: a stop request to the host loop, then a bounded wait for it.
#include "StopSignals.h"

#include <chrono>
#include <string>
#include <system_error>

#include "PlatformProcess.h"
#include "PlatformWaiting.h"

namespace {

// Says why on standard error and ends the program without running any destructor: the host's
// thread may be inside any of them. The line is dropped rather than block when standard error
// is a pipe that nobody empties.
[[noreturn]] void endNow(const std::string& why) {
    platform::exitNow("patchhost: " + why + "; exiting now\n", 1);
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
        const int watched[2] = {finished.descriptor(), signals->descriptor()};
        bool ready[2] = {};
        if (platform::waitForAny(watched, ready, 2, timeout) < 0 || ready[0]) {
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
