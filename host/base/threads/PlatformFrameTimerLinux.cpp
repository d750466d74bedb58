// The frame timer as a Linux timer descriptor.
#include "PlatformFrameTimer.h"

#include <sys/timerfd.h>
#include <unistd.h>

namespace platform {

FrameTimer::FrameTimer() : fd(::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK)) {}

FrameTimer::~FrameTimer() {
    if (fd >= 0) {
        ::close(fd);
    }
}

void FrameTimer::arm(std::chrono::nanoseconds after) {
    // The interval stays zero, so the timer expires once per arming.
    itimerspec once{};
    // Split because tv_nsec must stay below one second: 1500000000 ns becomes 1 s and 500000000
    // ns.
    once.it_value.tv_sec = static_cast<time_t>(after.count() / 1000000000);
    once.it_value.tv_nsec = static_cast<long>(after.count() % 1000000000);
    ::timerfd_settime(fd, 0, &once, nullptr);
}

void FrameTimer::disarm() {
    // A zero it_value stops the timer; the descriptor stays open for the next arm().
    const itimerspec off{};
    ::timerfd_settime(fd, 0, &off, nullptr);
}

}  // namespace platform
