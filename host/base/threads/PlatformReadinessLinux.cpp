// The readiness set as a Linux epoll descriptor.
#include "PlatformReadiness.h"

#include <sys/epoll.h>
#include <unistd.h>

namespace platform {

ReadinessSet::ReadinessSet() : fd(::epoll_create1(EPOLL_CLOEXEC)) {}

ReadinessSet::~ReadinessSet() {
    if (fd >= 0) {
        ::close(fd);
    }
}

bool ReadinessSet::watch(int watched) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = watched;
    return ::epoll_ctl(fd, EPOLL_CTL_ADD, watched, &event) == 0;
}

}  // namespace platform
