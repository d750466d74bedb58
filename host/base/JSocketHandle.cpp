// The shared descriptor behind JSocket: shut down from any thread, freed only when safe.
#include "JSocketHandle.h"

#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

JSocketHandle::JSocketHandle(int descriptor, int wakeDescriptor) : fd(descriptor), wakeFd(wakeDescriptor) {}

JSocketHandle::~JSocketHandle() {
    std::lock_guard<std::mutex> guard(lock);
    freeDescriptor();
    if (wakeFd >= 0) ::close(wakeFd);
}

void JSocketHandle::freeDescriptor() {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

void JSocketHandle::close() {
    std::lock_guard<std::mutex> guard(lock);
    const bool mayFree = creator == std::this_thread::get_id() && accepting == 0;
    if (!closed) {
        closed = true;
        // A listener that its own thread closes has no accept to wake (accepting counts them),
        // so it is simply freed: this is the server's path after every accepted client.
        // Otherwise shutdown wakes a recv (it returns 0) and an accept on Linux, and the
        // eventfd makes the accept's poll return whatever state the listener is in.
        const bool idleListener = mayFree && wakeFd >= 0;
        if (fd >= 0 && !idleListener) ::shutdown(fd, SHUT_RDWR);
        if (wakeFd >= 0 && !idleListener) {
            uint64_t one = 1;
            (void)!::write(wakeFd, &one, sizeof one);
        }
    }
    if (mayFree) freeDescriptor();
}

int JSocketHandle::descriptor() const {
    std::lock_guard<std::mutex> guard(lock);
    return fd;
}

bool JSocketHandle::isClosed() const {
    std::lock_guard<std::mutex> guard(lock);
    return closed || fd < 0;
}

bool JSocketHandle::enterAccept(int& descriptor, int& wake) {
    std::lock_guard<std::mutex> guard(lock);
    if (closed || fd < 0) return false;
    ++accepting;
    descriptor = fd;
    wake = wakeFd;
    return true;
}

void JSocketHandle::leaveAccept() {
    std::lock_guard<std::mutex> guard(lock);
    --accepting;
}
