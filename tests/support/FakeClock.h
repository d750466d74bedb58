// A clock for scripted seams: it stands still until a script pauses or a wait runs out, so that
// deadlines and retries are tested without real waiting.
#pragma once

#include <chrono>

struct FakeClock {
    using Clock = std::chrono::steady_clock;

    Clock::time_point now{};

    // Time since the clock began.
    std::chrono::milliseconds elapsed() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(now - Clock::time_point());
    }
};
