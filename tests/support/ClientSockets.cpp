// The tests' client sockets on POSIX sockets or on Winsock.
#include "ClientSockets.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cerrno>

namespace testing_support {

namespace {

#ifdef _WIN32
using Native = SOCKET;
// Going through the signed INT_PTR extends the sign, so that -1 becomes INVALID_SOCKET also where
// SOCKET is wider than int.
Native native(int fd) { return static_cast<SOCKET>(static_cast<INT_PTR>(fd)); }
constexpr int kNoSignal = 0;
using Length = int;
#else
using Native = int;
Native native(int fd) { return fd; }
// Sending to a peer that has closed then fails with an error instead of raising SIGPIPE, which by
// default would end the test program.
constexpr int kNoSignal = MSG_NOSIGNAL;
using Length = socklen_t;
#endif

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<unsigned short>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Passes the value's own bytes and size to the system, so the argument's type must be the one the
// option expects: an int for a switch, a linger, a timeval or DWORD. The result is dropped, so a
// refused option goes unnoticed by the caller.
template <typename T>
void option(int fd, int level, int name, const T& value) {
    (void)::setsockopt(native(fd), level, name, reinterpret_cast<const char*>(&value), sizeof value);
}

}  // namespace

int tcpSocket() {
#ifdef _WIN32
    // Flags of 0 leave out WSA_FLAG_OVERLAPPED, which the plain socket() call would set.
    const SOCKET s = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, 0);
    if (s == INVALID_SOCKET) {
        return -1;
    }
    // Does for Windows what SOCK_CLOEXEC does below, but as a second step after the socket has
    // been made.
    SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    return static_cast<int>(static_cast<INT_PTR>(s));
#else
    return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
#endif
}

bool connectLoopback(int fd, int port) {
    const sockaddr_in address = loopback(port);
    return ::connect(native(fd), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

int connectTo(const char* address, int port) {
    // Large enough for either address family; v4 and v6 are two views of the same bytes, and only
    // the one that fits the literal is filled in.
    sockaddr_storage storage{};
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    Length length = sizeof *v4;
    if (inet_pton(AF_INET, address, &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<unsigned short>(port));
    } else {
        inet_pton(AF_INET6, address, &v6->sin6_addr);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<unsigned short>(port));
        length = sizeof *v6;
    }
#ifdef _WIN32
    const SOCKET s = WSASocketW(storage.ss_family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, 0);
    const int fd = s == INVALID_SOCKET ? -1 : static_cast<int>(static_cast<INT_PTR>(s));
#else
    const int fd = ::socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
#endif
    if (fd >= 0 && ::connect(native(fd), reinterpret_cast<sockaddr*>(&storage), length) == 0) {
        return fd;
    }
    // Saved before the close, which may overwrite it, and put back afterwards, so that the caller
    // can compare lastSocketError() with kConnectionRefused.
    const int error = lastSocketError();
    if (fd >= 0) {
        closeSocket(fd);
    }
#ifdef _WIN32
    WSASetLastError(error);
#else
    errno = error;
#endif
    return -1;
}

#ifdef _WIN32
int lastSocketError() { return WSAGetLastError(); }
const int kConnectionRefused = WSAECONNREFUSED;
const int kConnectionReset = WSAECONNRESET;
#else
int lastSocketError() { return errno; }
const int kConnectionRefused = ECONNREFUSED;
const int kConnectionReset = ECONNRESET;
#endif

bool bindLoopback(int fd, int port) {
    const sockaddr_in address = loopback(port);
    return ::bind(native(fd), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

bool listenOn(int fd, int backlog) { return ::listen(native(fd), backlog) == 0; }

int listeningSocket(int port, bool reuseAddress, int backlog) {
    const int fd = tcpSocket();
    if (fd < 0) {
        return -1;
    }
    // The option has an effect only when it is set before the bind.
    if (reuseAddress) {
        setReuseAddress(fd);
    }
    // Listening is tried only after a successful bind; if either fails, the socket is closed here
    // because the caller gets no descriptor to close.
    if (!bindLoopback(fd, port) || !listenOn(fd, backlog)) {
        closeSocket(fd);
        return -1;
    }
    return fd;
}

int localPort(int fd) {
    sockaddr_in address{};
    // In: the room in address; out: the size the system filled in.
    Length length = sizeof address;
    if (::getsockname(native(fd), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return 0;
    }
    return ntohs(address.sin_port);
}

long sendBytes(int fd, const char* bytes, std::size_t length) {
    // The count may be smaller than length; the rest is not sent again here.
    return static_cast<long>(::send(native(fd), bytes, static_cast<int>(length), kNoSignal));
}

long recvBytes(int fd, char* buffer, std::size_t length) {
    for (;;) {
        const long n = static_cast<long>(::recv(native(fd), buffer, static_cast<int>(length), 0));
#ifndef _WIN32
        // A signal that arrives during the wait is not a failure of the connection, so the call is
        // repeated.
        if (n < 0 && errno == EINTR) {
            continue;
        }
#endif
        return n;
    }
}

int waitReadable(int fd, int timeoutMs) {
#ifdef _WIN32
    WSAPOLLFD wait{native(fd), POLLRDNORM, 0};
    return WSAPoll(&wait, 1, timeoutMs) > 0 ? 1 : 0;
#else
    pollfd wait{fd, POLLIN, 0};
    int got;
    while ((got = ::poll(&wait, 1, timeoutMs)) < 0 && errno == EINTR) {
    }
    // poll also reports a hang-up or an error as an event, so 1 can mean that the next recvBytes
    // returns 0 or -1 rather than data.
    return got > 0 ? 1 : got;
#endif
}

void shutdownSending(int fd) {
#ifdef _WIN32
    ::shutdown(native(fd), SD_SEND);
#else
    ::shutdown(fd, SHUT_WR);
#endif
}

void closeSocket(int fd) {
#ifdef _WIN32
    ::closesocket(native(fd));
#else
    ::close(fd);
#endif
}

// Turns off Nagle's algorithm, so small writes go out at once instead of waiting for earlier data
// to be acknowledged.
void setNoDelay(int fd) { option(fd, IPPROTO_TCP, TCP_NODELAY, 1); }

// Lingering switched on with a time of 0 makes closeSocket discard unsent data and reset the
// connection. It must be called before the close.
void setAbortiveClose(int fd) {
    linger abort{};
    abort.l_onoff = 1;
    abort.l_linger = 0;
    option(fd, SOL_SOCKET, SO_LINGER, abort);
}

void setReceiveTimeout(int fd, int milliseconds) {
#ifdef _WIN32
    // Winsock takes this timeout as a DWORD of milliseconds, POSIX as a timeval.
    option(fd, SOL_SOCKET, SO_RCVTIMEO, static_cast<DWORD>(milliseconds));
#else
    // Splits into seconds and microseconds: 1500 gives 1 and 500000. A limit of 0 means waiting
    // without end.
    timeval limit{milliseconds / 1000, static_cast<suseconds_t>(milliseconds % 1000) * 1000};
    option(fd, SOL_SOCKET, SO_RCVTIMEO, limit);
#endif
}

void setSendBuffer(int fd, int bytes) { option(fd, SOL_SOCKET, SO_SNDBUF, bytes); }

void setReuseAddress(int fd) {
#ifndef _WIN32
    // Left out on Windows, where the same option would allow binding a port that another socket is
    // using.
    option(fd, SOL_SOCKET, SO_REUSEADDR, 1);
#else
    (void)fd;
#endif
}

}  // namespace testing_support
