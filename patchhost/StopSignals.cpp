// The signal thread of patchhost: a stop request to the host loop, then a bounded wait for it.
#include "StopSignals.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <system_error>
#include <unistd.h>

namespace {

sigset_t stopSignalSet() {
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    return stops;
}

void setEvent(int event) {
    const std::uint64_t one = 1;
    while (write(event, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

// Says why on standard error and ends the program without running any destructor: the host's
// thread may be inside any of them. The line is dropped rather than block when standard error
// is a pipe that nobody empties.
[[noreturn]] void endNow(const std::string& why) {
    pollfd room{STDERR_FILENO, POLLOUT, 0};
    if (poll(&room, 1, 100) > 0 && (room.revents & POLLOUT)) {
        const std::string line = std::string("patchhost: ") + why + "; exiting now\n";
        [[maybe_unused]] ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
    }
    _exit(1);
}

}  // namespace

StopSignals::StopSignals() {
    const sigset_t stops = stopSignalSet();
    sigset_t previous;
    if (pthread_sigmask(SIG_BLOCK, &stops, &previous) != 0) return;
    signals = signalfd(-1, &stops, SFD_CLOEXEC);
    stopEvent = eventfd(0, EFD_CLOEXEC);
    finished = eventfd(0, EFD_CLOEXEC);
    if (signals >= 0 && stopEvent >= 0 && finished >= 0) {
        try {
            watcher = std::thread([this] { watch(); });
            return;
        } catch (const std::system_error&) {
            // No thread to take them: the signals end the program the ordinary way.
        }
    }
    for (int* descriptor : {&signals, &stopEvent, &finished}) {
        if (*descriptor >= 0) close(*descriptor);
        *descriptor = -1;
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

StopSignals::~StopSignals() {
    if (!watcher.joinable()) return;
    setEvent(finished);
    watcher.join();
    close(signals);
    close(stopEvent);
    close(finished);
}

void StopSignals::watch() {
    using Clock = std::chrono::steady_clock;
    bool stopAsked = false;
    Clock::time_point deadline;
    for (;;) {
        int timeout = -1;
        if (stopAsked) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                endNow("the patch did not stop within " + std::to_string(kGraceMilliseconds) +
                       " ms of the stop signal");
            timeout = static_cast<int>(left.count());
        }
        pollfd watched[2] = {{finished, POLLIN, 0}, {signals, POLLIN, 0}};
        if (poll(watched, 2, timeout) < 0 && errno != EINTR) return;
        if (watched[0].revents & POLLIN) return;
        if (!(watched[1].revents & POLLIN)) continue;
        signalfd_siginfo received;
        if (read(signals, &received, sizeof received) != static_cast<ssize_t>(sizeof received))
            continue;
        if (stopAsked) endNow("a second stop signal came");
        stopAsked = true;
        deadline = Clock::now() + std::chrono::milliseconds(kGraceMilliseconds);
        setEvent(stopEvent);
    }
}
