// The shared descriptor behind JSocket, the part every platform shares: the descriptor and the
// accepts that hold it, under the handle's lock.
#include "JSocketHandle.h"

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
