// The patch's cross-thread queue: announcements due at once, repaints gathered into frames.
#include "PatchQueue.h"

#include <string>

#include "JException.h"

namespace {

// Other threads' repaints wake the host's thread at most once per frame: a repaint draws the
// module as it is when it is delivered, so one per module and frame shows everything, and a
// server thread that changes its state twice per request does not wake the host twice.
constexpr std::chrono::milliseconds kRepaintFrame{10};

[[noreturn]] void refuse(const std::string& message) { throw new JException(JString(message)); }

std::size_t bytesOf(const PatchQueue::Carried& value) {
    const JString* text = std::get_if<JString>(&value);
    return text ? text->str().size() : 0;
}

}  // namespace

PatchQueue::PatchQueue() {
    if (wake.descriptor() < 0) {
        refuse("eventfd for the patch's queue failed");
    }
    if (timer.descriptor() < 0) {
        refuse("timerfd for the patch's repaints failed");
    }
    if (readiness.descriptor() < 0) {
        refuse("epoll for the patch's queue failed");
    }
    for (int fd : {wake.descriptor(), timer.descriptor()}) {
        if (!readiness.watch(fd)) {
            refuse("epoll for the patch's queue failed");
        }
    }
}

void PatchQueue::signalWake() {
    wake.raise();
    wakeSignalled = true;
}

void PatchQueue::armFrameTimer() {
    timer.arm(kRepaintFrame);
    repaintDue = std::chrono::steady_clock::now() + kRepaintFrame;
    timerArmed = true;
}

void PatchQueue::quiet() {
    if (wakeSignalled) {
        wake.lower();
        wakeSignalled = false;
    }
    if (timerArmed) {
        timer.disarm();
        timerArmed = false;
    }
}

bool PatchQueue::workDue() const {
    return !queue.empty() &&
           (wakeSignalled || (timerArmed && std::chrono::steady_clock::now() >= repaintDue));
}

// A value without characters always fits, and so does a string while no other string waits: a
// string longer than the whole bound must not wait for ever.
bool PatchQueue::roomFor(std::size_t bytes) const {
    if (announcements >= kMaxAnnouncements) {
        return false;
    }
    return bytes == 0 || carriedBytes == 0 || carriedBytes + bytes <= kMaxBytes;
}

bool PatchQueue::enqueue(JModuleObj* module, int output, Carried value) {
    {
        std::unique_lock<std::mutex> guard(lock);
        if (output == kRepaint) {
            // The repaint waiting will draw the module as it is then.
            if (!repaintsWaiting.insert(module).second) {
                return true;
            }
            queue.push_back({sequence++, module, output, {}});
            if (wakeSignalled || timerArmed) {
                return true;  // the host wakes for it anyway
            }
            armFrameTimer();
            return true;
        }
        const std::size_t bytes = bytesOf(value);
        const uint64_t releasesBefore = releaseCounts[module];
        while (!roomFor(bytes)) {
            if (released.count(module) || releaseCounts[module] != releasesBefore) {
                return false;
            }
            ++waitingForRoom;
            room.wait(guard);
            --waitingForRoom;
        }
        queue.push_back({sequence++, module, output, std::move(value)});
        ++announcements;
        carriedBytes += bytes;
        if (!wakeSignalled) {
            signalWake();
        }
    }
    changed.notify_all();
    return true;
}

void PatchQueue::release(const JModuleObj* module) {
    {
        std::lock_guard<std::mutex> guard(lock);
        released.insert(module);
        ++releaseCounts[module];
    }
    room.notify_all();
}

void PatchQueue::resume(const JModuleObj* module) {
    std::lock_guard<std::mutex> guard(lock);
    released.erase(module);
}

void PatchQueue::purge(const JModuleObj* module) {
    {
        std::lock_guard<std::mutex> guard(lock);
        repaintsWaiting.erase(module);
        released.erase(module);
        releaseCounts.erase(module);
        std::erase_if(queue, [&](const Work& w) {
            if (w.module != module) {
                return false;
            }
            if (w.output != kRepaint) {
                --announcements;
                carriedBytes -= bytesOf(w.value);
            }
            return true;
        });
        if (queue.empty()) {
            quiet();
        }
    }
    room.notify_all();
}

std::size_t PatchQueue::threadsWaitingForRoom() {
    std::lock_guard<std::mutex> guard(lock);
    return waitingForRoom;
}

uint64_t PatchQueue::nextSequence() {
    std::lock_guard<std::mutex> guard(lock);
    return sequence;
}

bool PatchQueue::takeBefore(uint64_t end, Work& work) {
    std::lock_guard<std::mutex> guard(lock);
    if (queue.empty() || queue.front().sequence >= end) {
        return false;
    }
    work = std::move(queue.front());
    queue.pop_front();
    if (work.output == kRepaint) {
        repaintsWaiting.erase(work.module);
    } else {
        --announcements;
        carriedBytes -= bytesOf(work.value);
        if (waitingForRoom > 0) {
            room.notify_all();  // the place, or the characters, may be what it waits for
        }
    }
    if (queue.empty()) {
        quiet();
    }
    return true;
}

bool PatchQueue::waitForDue(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock<std::mutex> guard(lock);
    while (!workDue()) {
        auto until = deadline;
        if (timerArmed && repaintDue < until) {
            until = repaintDue;
        }
        if (changed.wait_until(guard, until) == std::cv_status::timeout &&
            std::chrono::steady_clock::now() >= deadline) {
            return workDue();
        }
    }
    return true;
}
