// The shared descriptor behind JSocket on Linux: shut down from any thread, freed only when safe.
#include "JSocketHandle.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

void JSocketHandle::freeDescriptor() {
    if (fd < 0) {
        return;
    }
    if (shutDownElsewhere && !listener) {
        // Shut down long ago, the connection may wait in FIN_WAIT2 by now, where a close without
        // a lingering end would reset it: a stop closes in the ordinary way instead.
        int ordinary = 0;
        (void)::setsockopt(fd, IPPROTO_TCP, TCP_LINGER2, &ordinary, sizeof ordinary);
    }
    ::close(fd);
    fd = -1;
}

void JSocketHandle::close() {
    std::lock_guard<std::mutex> guard(lock);
    const bool ownIdleSocket = creator == std::this_thread::get_id() && accepting == 0;
    if (ownIdleSocket) {
        // No one else can be using the number: it goes now. A connection's close sends the end
        // of stream after the data; a shutdown before it would only cost a call.
        closed = true;
        freeDescriptor();
        return;
    }
    if (!closed && fd >= 0) {
        // Wakes a recv (it returns 0) and an accept (it fails) on Linux; the number stays until
        // its creator or the last sharing object lets it go.
        ::shutdown(fd, SHUT_RDWR);
        shutDownElsewhere = true;
    }
    closed = true;
}

void JSocketHandle::stopListening() {
    std::lock_guard<std::mutex> guard(lock);
    if (closed || fd < 0) {
        return;
    }
    // On Linux a shut-down listener drops its queue and stops listening but stays bound: the
    // next listen() on it needs no new bind. A socket that never listened fails here and is
    // kept all the same.
    (void)::shutdown(fd, SHUT_RD);
}
