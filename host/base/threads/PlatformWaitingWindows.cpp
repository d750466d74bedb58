// Waiting on several events at once with WaitForMultipleObjects.
#include "PlatformWaiting.h"

#include <vector>

#include "WaitableHandlesWindows.h"

namespace platform {

int waitForAny(const int* descriptors, bool* ready, int count, int timeoutMs) {
    std::vector<HANDLE> handles(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        handles[static_cast<size_t>(i)] = waitable::toHandle(descriptors[i]);
        ready[i] = false;
    }
    const DWORD got = WaitForMultipleObjects(static_cast<DWORD>(count), handles.data(), FALSE,
                                             timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
    if (got == WAIT_TIMEOUT) {
        return 0;
    }
    if (got >= WAIT_OBJECT_0 + static_cast<DWORD>(count)) {
        return -1;
    }
    // Windows names the first one only: the others are looked at without waiting.
    int readyCount = 0;
    for (int i = 0; i < count; ++i) {
        ready[i] = WaitForSingleObject(handles[static_cast<size_t>(i)], 0) == WAIT_OBJECT_0;
        readyCount += ready[i] ? 1 : 0;
    }
    return readyCount;
}

}  // namespace platform
