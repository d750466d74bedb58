// Thread priorities on Windows: the thread id and SetThreadPriority's levels.
#include "ThreadPriority.h"

#include <windows.h>

namespace thread_priority {

namespace {
// Priority 1 .. 10 to Windows' levels, normal (5) to THREAD_PRIORITY_NORMAL.
int levelFor(int priority) {
    if (priority <= 2) {
        return THREAD_PRIORITY_LOWEST;
    }
    if (priority <= 4) {
        return THREAD_PRIORITY_BELOW_NORMAL;
    }
    if (priority == 5) {
        return THREAD_PRIORITY_NORMAL;
    }
    if (priority <= 7) {
        return THREAD_PRIORITY_ABOVE_NORMAL;
    }
    return THREAD_PRIORITY_HIGHEST;
}
}  // namespace

long long current() { return static_cast<long long>(GetCurrentThreadId()); }

void apply(long long thread, int priority) {
    HANDLE handle = OpenThread(THREAD_SET_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(thread));
    if (handle != nullptr) {
        (void)SetThreadPriority(handle, levelFor(priority));
        CloseHandle(handle);
    }
}

}  // namespace thread_priority
