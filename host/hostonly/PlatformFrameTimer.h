// A one-shot timer whose descriptor becomes readable when it expires.
#pragma once

#include <chrono>

namespace platform {

class FrameTimer {
public:
    // Close-on-exec and non-blocking, on the monotonic clock. descriptor() is -1 when the
    // system refuses one.
    FrameTimer();
    FrameTimer(const FrameTimer&) = delete;
    FrameTimer& operator=(const FrameTimer&) = delete;
    ~FrameTimer();

    int descriptor() const { return fd; }
    // Expires once, after the given time; arming again starts the time anew.
    void arm(std::chrono::nanoseconds after);
    // Stops the timer and clears an expiry not yet read: the descriptor is not readable.
    void disarm();

private:
    int fd;
};

}  // namespace platform
