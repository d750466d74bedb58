// The wake signal as a Windows event that stays set until lowered.
#include "PlatformWakeSignal.h"

#include "WaitableHandlesWindows.h"

namespace platform {

WakeSignal::WakeSignal() : fd(waitable::toDescriptor(CreateEventW(nullptr, TRUE, FALSE, nullptr))) {}

WakeSignal::~WakeSignal() {
    if (fd >= 0) {
        CloseHandle(waitable::toHandle(fd));
    }
}

void WakeSignal::raise() {
    SetEvent(waitable::toHandle(fd));
    waitable::changed(waitable::toHandle(fd));
}

void WakeSignal::lower() {
    ResetEvent(waitable::toHandle(fd));
    waitable::changed(waitable::toHandle(fd));
}

}  // namespace platform
