// The stop requests on Windows: the console control handler counts each control event that
// asks the program to stop and sets an event while any is waiting to be taken.
#include "PlatformStopSignals.h"

#include <atomic>
#include <mutex>

#include "WaitableHandlesWindows.h"

namespace platform {

namespace {

std::mutex& pendingLock() {
    static std::mutex lock;
    return lock;
}
int pending = 0;                        // under pendingLock
std::atomic<HANDLE> requests{nullptr};  // the descriptor's event while one exists

BOOL WINAPI onControlEvent(DWORD controlEvent) {
    if (!StopSignalDescriptor::deliver(controlEvent)) {
        return FALSE;  // the next handler's, or Windows' own
    }
    if (controlEvent == CTRL_CLOSE_EVENT || controlEvent == CTRL_LOGOFF_EVENT ||
        controlEvent == CTRL_SHUTDOWN_EVENT) {
        // Windows ends the program as soon as this handler returns from one of these: it waits
        // here instead, while the program stops cleanly (or is ended by the 3 s rule).
        Sleep(INFINITE);
    }
    return TRUE;
}

}  // namespace

bool StopSignalDescriptor::deliver(unsigned long controlEvent) {
    switch (controlEvent) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            break;
        default:
            return false;
    }
    HANDLE event = requests.load();
    if (event == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> guard(pendingLock());
    ++pending;
    SetEvent(event);
    return true;
}

StopSignalDescriptor::StopSignalDescriptor() : fd(-1) {
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (event == nullptr) {
        return;
    }
    HANDLE none = nullptr;
    if (!requests.compare_exchange_strong(none, event)) {
        CloseHandle(event);  // one per program
        return;
    }
    if (!SetConsoleCtrlHandler(onControlEvent, TRUE)) {
        requests = nullptr;
        CloseHandle(event);
        return;
    }
    fd = waitable::toDescriptor(event);
}

StopSignalDescriptor::~StopSignalDescriptor() {
    if (fd < 0) {
        return;
    }
    // The handler stays: events that come from now on are taken as stops that nobody waits
    // for, rather than ending the program in the middle of its clean stop.
    std::lock_guard<std::mutex> guard(pendingLock());
    requests = nullptr;
    pending = 0;
    CloseHandle(waitable::toHandle(fd));
}

bool StopSignalDescriptor::take() {
    std::lock_guard<std::mutex> guard(pendingLock());
    if (pending == 0) {
        return false;
    }
    if (--pending == 0) {
        ResetEvent(waitable::toHandle(fd));
    }
    return true;
}

}  // namespace platform
