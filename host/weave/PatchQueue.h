// The queue that carries other threads' announcements and repaints to the patch's host thread.
//
// Work is due at once when an announcement is queued or, with only repaints queued, when the
// frame timer expires. The wake descriptor is readable exactly while due work is queued.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <unordered_set>

#include "PlatformFrameTimer.h"
#include "PlatformReadiness.h"
#include "PlatformWakeSignal.h"

class JModuleObj;

class PatchQueue {
public:
    // The output number a queued repaint carries.
    static constexpr int kRepaint = -1;

    struct Work {
        uint64_t sequence;
        JModuleObj* module;
        int output;  // kRepaint for a repaint
    };

    // Throws JException* when the system refuses a descriptor.
    PatchQueue();

    // Any thread. Queues an announcement of output, or a repaint; a module has at most one
    // repaint queued.
    void enqueue(JModuleObj* module, int output);
    // Any thread. Drops everything queued for module.
    void purge(const JModuleObj* module);

    // The sequence number the next queued work will get.
    uint64_t nextSequence();
    // Takes the oldest work when it was queued before sequence end; false when there is none.
    bool takeBefore(uint64_t end, Work& work);
    // Waits until queued work is due or the time-out passes; true when it is.
    bool waitForDue(std::chrono::milliseconds timeout);

    int wakeDescriptor() const { return readiness.descriptor(); }

private:
    // Under lock.
    void signalWake();
    void armFrameTimer();
    void quiet();  // once the queue is empty: nothing is due any more
    bool workDue() const;

    platform::WakeSignal wake;
    platform::FrameTimer timer;
    platform::ReadinessSet readiness;  // over wake and timer

    std::mutex lock;
    std::condition_variable changed;
    std::deque<Work> queue;
    std::unordered_set<const JModuleObj*> queuedRepaints;
    uint64_t sequence = 0;
    bool wakeSignalled = false;
    bool timerArmed = false;
    std::chrono::steady_clock::time_point repaintDue;
};
