// The shared descriptor behind JSocket, the part every platform shares: making and ending it,
// the descriptor and the accepts that hold it, under the handle's lock.
#include "JSocketHandle.h"

#include <utility>

JSocketHandle::JSocketHandle(int descriptor) : fd(descriptor), listener(false) {}

JSocketHandle::JSocketHandle(int descriptor, unsigned short portNumber, std::string bindAddress)
    : fd(descriptor), listener(true), port(portNumber), address(std::move(bindAddress)) {}

JSocketHandle::~JSocketHandle() {
    std::lock_guard<std::mutex> guard(lock);
    freeDescriptor();
}

int JSocketHandle::descriptor() const {
    std::lock_guard<std::mutex> guard(lock);
    return fd;
}

bool JSocketHandle::isClosed() const {
    std::lock_guard<std::mutex> guard(lock);
    return closed || fd < 0;
}

bool JSocketHandle::enterAccept(int& descriptor) {
    std::lock_guard<std::mutex> guard(lock);
    if (closed || fd < 0) {
        return false;
    }
    ++accepting;
    descriptor = fd;
    return true;
}

void JSocketHandle::leaveAccept() {
    std::lock_guard<std::mutex> guard(lock);
    --accepting;
}
