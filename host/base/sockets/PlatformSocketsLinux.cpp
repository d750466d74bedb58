// recv and send on a raw socket handle with the meaning the modules expect, a bounded wait, and
// a gathered send.
#include "PlatformSockets.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <cerrno>
#include <chrono>

#include "SendCursor.h"
#include "SocketAddressText.h"

namespace platform {

// Both flags are the kernel's own, so recv, send and sendAllWithin pass them through unmasked.
const int kDontWait = MSG_DONTWAIT;
const int kMoreFollows = MSG_MORE;

// A result of 0 is the end of the stream, or a length of 0; an empty queue gives kNothingWaiting
// instead, so callers can tell the two apart.
int recv(int handle, char* buffer, int length, int flags) {
    if (length < 0) {
        return -1;
    }
    for (;;) {
        ssize_t got = ::recv(handle, buffer, static_cast<size_t>(length), flags);
        if (got >= 0) {
            return static_cast<int>(got);
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return kNothingWaiting;
        }
        if (errno != EINTR) {
            return -1;
        }
    }
}

// May take fewer bytes than length, and a full buffer on a non-blocking call is -1 here, with no
// value of its own as in recv.
int send(int handle, const char* buffer, int length, int flags) {
    if (length < 0) {
        return -1;
    }
    for (;;) {
        // MSG_NOSIGNAL: a closed peer gives EPIPE here instead of killing the process.
        ssize_t sent = ::send(handle, buffer, static_cast<size_t>(length), flags | MSG_NOSIGNAL);
        if (sent >= 0) {
            return static_cast<int>(sent);
        }
        if (errno != EINTR) {
            return -1;
        }
    }
}

// Ends only the sending direction: the peer reads end of stream, while recv on this handle still
// works.
bool endSending(int handle) { return ::shutdown(handle, SHUT_WR) == 0; }

int waitReadable(int handle, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    // Fixed once, so a wait interrupted by signals does not start its time again.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // A negative time-out waits without limit, as poll does.
        int wait_ms = -1;
        if (timeoutMs >= 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            // A signal handled 10 ms past the deadline leaves -10, which poll would take as no
            // limit; 0 makes it a last look.
            wait_ms = left.count() < 0 ? 0 : static_cast<int>(left.count());
        }
        pollfd wait{handle, POLLIN, 0};
        int ready = ::poll(&wait, 1, wait_ms);
        if (ready > 0) {
            // A hang-up or error counts as readable, since the recv that follows reports it
            // without blocking.
            return (wait.revents & POLLNVAL) ? -1 : 1;
        }
        if (ready == 0) {
            return 0;
        }
        if (errno != EINTR) {
            return -1;
        }
    }
}

// sendmsg takes the pieces as they lie; what it could not take at once is sent from where it
// stopped when poll says there is room.
int sendAllWithin(int handle, const SendPiece* pieces, int count, int timeoutMs, int flags) {
    using Clock = std::chrono::steady_clock;
    SendCursor cursor(pieces, count);
    if (!cursor.valid()) {
        return -1;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!cursor.done()) {
        iovec vector[kMaxSendPieces];
        msghdr message{};
        message.msg_iov = vector;
        // msg_iovlen starts at 0 and is the callback's next free slot; the count from rest is
        // stored over it afterwards.
        message.msg_iovlen = static_cast<std::size_t>(cursor.rest([&](const char* data, std::size_t length) {
            vector[message.msg_iovlen++] = {const_cast<char*>(data), length};
        }));
        // MSG_DONTWAIT keeps a blocking socket from sleeping in here, past the deadline; only the
        // poll below waits.
        ssize_t sent = ::sendmsg(handle, &message, flags | MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent >= 0) {
            cursor.advance(static_cast<std::size_t>(sent));
            continue;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            return -1;
        }
        // Rounded up, so 0.4 ms left still polls for 1 ms. The deadline counts only once the
        // buffer is full: a time-out of 0 still sends what fits, and kTimedOut may follow a
        // partial send.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            return kTimedOut;
        }
        pollfd wait{handle, POLLOUT, 0};
        int ready = ::poll(&wait, 1, static_cast<int>(left));
        if (ready < 0 && errno != EINTR) {
            return -1;
        }
        if (ready > 0 && (wait.revents & (POLLERR | POLLHUP | POLLNVAL))) {
            return -1;
        }
    }
    return cursor.length();
}

// Numeric flags avoid a name lookup; ::1 on port 8080 becomes [::1]:8080, and a failure gives an
// empty string.
std::string peerAddress(int handle) {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(handle, reinterpret_cast<sockaddr*>(&peer), &length) != 0) {
        return {};
    }
    char host[NI_MAXHOST];
    char port[NI_MAXSERV];
    if (::getnameinfo(reinterpret_cast<sockaddr*>(&peer), length, host, sizeof host, port, sizeof port,
                      NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
        return {};
    }
    return joinedAddress(host, port);
}

}  // namespace platform
