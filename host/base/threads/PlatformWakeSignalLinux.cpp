// The wake signal as a Linux event counter.
#include "PlatformWakeSignal.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace platform {

WakeSignal::WakeSignal() : fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

WakeSignal::~WakeSignal() {
    if (fd >= 0) {
        ::close(fd);
    }
}

void WakeSignal::raise() {
    uint64_t one = 1;
    (void)!::write(fd, &one, sizeof one);
}

void WakeSignal::lower() {
    uint64_t count = 0;
    (void)!::read(fd, &count, sizeof count);
}

}  // namespace platform
