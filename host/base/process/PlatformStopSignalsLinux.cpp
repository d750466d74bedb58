// The stop signals as a Linux signalfd.
#include "PlatformStopSignals.h"

#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace platform {

StopSignalDescriptor::StopSignalDescriptor() : fd(-1) {
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    sigset_t previous;
    if (pthread_sigmask(SIG_BLOCK, &stops, &previous) != 0) {
        return;
    }
    fd = ::signalfd(-1, &stops, SFD_CLOEXEC | SFD_NONBLOCK);
    // Blocked signals that nobody reads would make the program deaf to them.
    if (fd < 0) {
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }
}

StopSignalDescriptor::~StopSignalDescriptor() {
    if (fd >= 0) {
        ::close(fd);
    }
}

bool StopSignalDescriptor::take() {
    signalfd_siginfo received;
    return ::read(fd, &received, sizeof received) == static_cast<ssize_t>(sizeof received);
}

}  // namespace platform
