// The queue that carries other threads' announcements and repaints to the patch's host thread.
//
// Each (module, output) is queued at most once, repaints counting as an output of their own: an
// announcement carries no value, the receiver fetches the value when it is delivered, so the one
// already waiting shows the latest value. The queue's length is so bounded by the patch's
// outputs, however long the host's thread is busy, and the work keeps the order of its first
// arrival. Taking work ends its wait: what is announced again while it is delivered is queued
// anew.
//
// Work is due at once when an announcement is queued or, with only repaints queued, when the
// frame timer expires. The wake descriptor is readable exactly while due work is queued.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <set>
#include <utility>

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

    // Any thread. Queues an announcement of output, or a repaint, unless the same is waiting.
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
    std::set<std::pair<const JModuleObj*, int>> waiting;  // what is in queue, by module and output
    uint64_t sequence = 0;
    bool wakeSignalled = false;
    bool timerArmed = false;
    std::chrono::steady_clock::time_point repaintDue;
};
