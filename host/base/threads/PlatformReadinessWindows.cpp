// The readiness set on Windows: an event kept set exactly while any watched event is set.
// Windows cannot wait for "any of these" through one handle, so every change of a watched
// event is told to the sets that watch it (waitable::changed), which look at all they watch
// again. The looks are made one at a time, under one lock, each after the change it follows,
// so the last look always sees the last state.
#include "PlatformReadiness.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "WaitableHandlesWindows.h"

namespace platform {

namespace {

struct Set {
    HANDLE ready;
    std::vector<HANDLE> watched;
};

std::mutex& setsLock() {
    static std::mutex lock;
    return lock;
}
std::vector<Set>& sets() {
    static std::vector<Set> all;
    return all;
}

bool isSet(HANDLE event) { return WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }

// Under setsLock.
void lookAgain(const Set& set) {
    const bool any = std::any_of(set.watched.begin(), set.watched.end(), isSet);
    if (any) {
        SetEvent(set.ready);
    } else {
        ResetEvent(set.ready);
    }
}

}  // namespace

ReadinessSet::ReadinessSet() : fd(-1) {
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (ready == nullptr) {
        return;
    }
    fd = waitable::toDescriptor(ready);
    std::lock_guard<std::mutex> guard(setsLock());
    sets().push_back({ready, {}});
}

ReadinessSet::~ReadinessSet() {
    if (fd < 0) {
        return;
    }
    HANDLE ready = waitable::toHandle(fd);
    {
        std::lock_guard<std::mutex> guard(setsLock());
        std::erase_if(sets(), [&](const Set& s) { return s.ready == ready; });
    }
    CloseHandle(ready);
}

bool ReadinessSet::watch(int watched) {
    HANDLE event = waitable::toHandle(watched);
    if (fd < 0 || event == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> guard(setsLock());
    for (Set& set : sets()) {
        if (set.ready == waitable::toHandle(fd)) {
            set.watched.push_back(event);
            lookAgain(set);
            return true;
        }
    }
    return false;
}

}  // namespace platform

namespace waitable {

void changed(HANDLE watched) {
    std::lock_guard<std::mutex> guard(platform::setsLock());
    for (const platform::Set& set : platform::sets()) {
        if (std::find(set.watched.begin(), set.watched.end(), watched) != set.watched.end()) {
            platform::lookAgain(set);
        }
    }
}

}  // namespace waitable
