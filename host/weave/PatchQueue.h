// The queue that carries other threads' announcements and repaints to the patch's host thread.
//
// Every announcement is queued and delivered, in order, with the value it carries: a module that
// announces an output three times has its linked modules run three times, each time with the
// value of that announcement. The queue is bounded by making an announcing thread wait while
// kMaxAnnouncements are waiting, or while the strings they carry would pass kMaxBytes, never by
// merging or dropping them, except for a module whose announcements are released (it is
// stopping its threads, or it is being removed): its announcements that would wait, and those
// waiting, are dropped instead.
//
// Repaints are merged: a repaint draws the module as it is when it is delivered, so one waiting
// per module is enough. Taking it ends its wait: a repaint asked for while it is delivered is
// queued anew.
//
// Work is due at once when an announcement is queued or, with only repaints queued, when the
// frame timer expires. The wake descriptor is readable exactly while due work is queued.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <variant>

#include "JPatch.h"
#include "JString.h"
#include "PlatformFrameTimer.h"
#include "PlatformReadiness.h"
#include "PlatformWakeSignal.h"

class JModuleObj;

class PatchQueue {
public:
    // The output number a queued repaint carries.
    static constexpr int kRepaint = -1;

    // The value an announcement carries, taken on the announcing thread; nothing for a repaint
    // or an output of no value kind.
    using Carried = std::variant<std::monostate, int, double, JString>;

    struct Work {
        uint64_t sequence = 0;
        JModuleObj* module = nullptr;
        int output = 0;  // kRepaint for a repaint
        Carried value;
    };

    // Throws JException* when the system refuses a descriptor.
    PatchQueue();

    static constexpr std::size_t kMaxAnnouncements = JPatch::kMaxQueuedAnnouncements;
    static constexpr std::size_t kMaxBytes = JPatch::kMaxQueuedBytes;

    // Any thread but the host's. Queues an announcement of output with the value it carries,
    // waiting for room while the queue is full (kMaxAnnouncements waiting, or a carried string
    // that would take the waiting strings past kMaxBytes; a string longer than kMaxBytes goes
    // once no other string waits); false when it was dropped instead, since module's
    // announcements are released. A repaint (output kRepaint) never waits and is queued unless
    // one is waiting.
    bool enqueue(JModuleObj* module, int output, Carried value = {});
    // Any thread. From now until resume(module), module's announcements that find the queue
    // full are dropped, and those waiting for room now give up.
    void release(const JModuleObj* module);
    void resume(const JModuleObj* module);
    // Any thread. Drops everything queued for module, and forgets its release.
    void purge(const JModuleObj* module);

    // The sequence number the next queued work will get.
    uint64_t nextSequence();
    // Takes the oldest work, with its value, when it was queued before sequence end; false when
    // there is none.
    bool takeBefore(uint64_t end, Work& work);
    // Waits until queued work is due or the time-out passes; true when it is.
    bool waitForDue(std::chrono::milliseconds timeout);

    int wakeDescriptor() const { return readiness.descriptor(); }
    // Any thread: how many announcing threads wait for room now.
    std::size_t threadsWaitingForRoom();

private:
    // Under lock.
    void signalWake();
    void armFrameTimer();
    void quiet();  // once the queue is empty: nothing is due any more
    bool workDue() const;
    bool roomFor(std::size_t bytes) const;

    platform::WakeSignal wake;
    platform::FrameTimer timer;
    platform::ReadinessSet readiness;  // over wake and timer

    std::mutex lock;
    std::condition_variable changed;  // work was queued
    std::condition_variable room;     // an announcement was taken, or a module released
    std::deque<Work> queue;
    std::size_t announcements = 0;                // in queue
    std::size_t carriedBytes = 0;                 // of the strings the queue's work carries
    std::size_t waitingForRoom = 0;               // announcing threads in room.wait
    std::set<const JModuleObj*> repaintsWaiting;  // in queue
    // Modules whose announcements are released now, and how often each has been: a waiting
    // announcement gives up when the count changes, even if the release is already over.
    std::map<const JModuleObj*, uint64_t> releaseCounts;
    std::set<const JModuleObj*> released;
    uint64_t sequence = 0;
    bool wakeSignalled = false;
    bool timerArmed = false;
    std::chrono::steady_clock::time_point repaintDue;
};
