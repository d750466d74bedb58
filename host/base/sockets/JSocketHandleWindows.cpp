// The shared socket behind JSocket on Windows: woken from any thread, freed only when safe, and
// a listener that stops listening by handing its port to a socket that does not listen.
#include "JSocketHandle.h"

#include "SocketSupportWindows.h"

void JSocketHandle::freeDescriptor() {
    if (fd < 0) {
        return;
    }
    winsock::forget(fd);
    // A connection closes in the ordinary way: Windows sends what is still queued, then the end
    // of stream.
    ::closesocket(winsock::toSocket(fd));
    fd = -1;
}

void JSocketHandle::close() {
    std::unique_lock<std::mutex> guard(lock);
    const bool ownIdleSocket = creator == std::this_thread::get_id() && accepting == 0;
    if (ownIdleSocket) {
        closed = true;
        freeDescriptor();
        return;
    }
    if (closed || fd < 0) {
        closed = true;
        return;
    }
    closed = true;
    // Every wait on the socket ends at once (the platform calls wait on the wake event too); a
    // connection also sends its end of stream now, and its sends fail from here on.
    if (!listener) {
        (void)::shutdown(winsock::toSocket(fd), SD_BOTH);
        winsock::wake(fd);
        return;
    }
    winsock::wake(fd);
    // A listener holds its port for itself (SO_EXCLUSIVEADDRUSE): a server started again at
    // once could not bind it before the last sharing object let the socket go. So once the
    // woken threads have left the socket (bounded), it goes now.
    const int woken = fd;
    guard.unlock();
    constexpr int kLeaveMs = 1000;
    const bool left = winsock::waitersGone(woken, kLeaveMs);
    guard.lock();
    if (left && accepting == 0 && fd == woken) {
        freeDescriptor();
    }
}

void JSocketHandle::stopListening() {
    std::lock_guard<std::mutex> guard(lock);
    if (closed || fd < 0) {
        return;
    }
    // Windows has no way to stop a socket listening but to close it (a shut-down listener
    // still takes clients). The port is handed to a new socket, bound and not listening, which
    // refuses clients until listen() is called on it. The port is free for no more than the
    // moment between the close and the bind. When Windows does not let the port be bound again
    // while the accepted client is connected, nothing else can take it then either; the handle
    // is left without a socket, isBoundTo() says so, and the next listen is made on a new bind.
    winsock::forget(fd);
    ::closesocket(winsock::toSocket(fd));
    std::string failedCall;
    int error = 0;
    fd = winsock::makeBoundSocket(address, port, failedCall, error);
}
