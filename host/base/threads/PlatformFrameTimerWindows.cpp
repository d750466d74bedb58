// The frame timer on Windows: an event that a thread-pool timer sets when it expires. (A
// waitable timer would do the waiting itself, but nobody is told of its expiry, and a readiness
// set must hear of every change, see WaitableHandlesWindows.h.)
#include "PlatformFrameTimer.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "WaitableHandlesWindows.h"

namespace platform {

namespace {

struct Timer {
    HANDLE expired = nullptr;
    PTP_TIMER timer = nullptr;
};

void CALLBACK expire(PTP_CALLBACK_INSTANCE, void* context, PTP_TIMER) {
    const auto* t = static_cast<const Timer*>(context);
    SetEvent(t->expired);
    waitable::changed(t->expired);
}

// The timers by descriptor, so that the class needs no member beyond the one it has.
std::mutex& timersLock() {
    static std::mutex lock;
    return lock;
}
std::unordered_map<int, std::unique_ptr<Timer>>& timers() {
    static std::unordered_map<int, std::unique_ptr<Timer>> table;
    return table;
}

Timer* timerOf(int descriptor) {
    std::lock_guard<std::mutex> guard(timersLock());
    auto it = timers().find(descriptor);
    return it == timers().end() ? nullptr : it->second.get();
}

// Stopped, and a callback under way finished, before the event is cleared: no expiry of an
// earlier arming can set it afterwards.
void stop(Timer& t) {
    SetThreadpoolTimer(t.timer, nullptr, 0, 0);
    WaitForThreadpoolTimerCallbacks(t.timer, TRUE);
    ResetEvent(t.expired);
    waitable::changed(t.expired);
}

}  // namespace

FrameTimer::FrameTimer() : fd(-1) {
    auto t = std::make_unique<Timer>();
    t->expired = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (t->expired == nullptr) {
        return;
    }
    t->timer = CreateThreadpoolTimer(expire, t.get(), nullptr);
    if (t->timer == nullptr) {
        CloseHandle(t->expired);
        return;
    }
    fd = waitable::toDescriptor(t->expired);
    std::lock_guard<std::mutex> guard(timersLock());
    timers()[fd] = std::move(t);
}

FrameTimer::~FrameTimer() {
    std::unique_ptr<Timer> gone;
    {
        std::lock_guard<std::mutex> guard(timersLock());
        auto it = timers().find(fd);
        if (it == timers().end()) {
            return;
        }
        gone = std::move(it->second);
        timers().erase(it);
    }
    stop(*gone);
    CloseThreadpoolTimer(gone->timer);
    CloseHandle(gone->expired);
}

void FrameTimer::arm(std::chrono::nanoseconds after) {
    Timer* t = timerOf(fd);
    if (t == nullptr) {
        return;
    }
    stop(*t);
    // A relative due time is negative, in steps of 100 ns.
    const long long steps = std::max<long long>(after.count() / 100, 1);
    ULARGE_INTEGER due;
    due.QuadPart = static_cast<ULONGLONG>(-steps);
    FILETIME when;
    when.dwLowDateTime = due.LowPart;
    when.dwHighDateTime = due.HighPart;
    SetThreadpoolTimer(t->timer, &when, 0, 0);
}

void FrameTimer::disarm() {
    if (Timer* t = timerOf(fd)) {
        stop(*t);
    }
}

}  // namespace platform
