// A signal one thread raises to make a descriptor readable for another thread's poll.
#pragma once

namespace platform {

// Not thread safe by itself: the caller serialises raise and lower (the patch's queue does so
// under its lock).
class WakeSignal {
public:
    // Close-on-exec and non-blocking. descriptor() is -1 when the system refuses one.
    WakeSignal();
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;
    ~WakeSignal();

    int descriptor() const { return fd; }
    // The descriptor is readable from now until lower().
    void raise();
    void lower();

private:
    int fd;
};

}  // namespace platform
