// recv and send on a raw socket handle with the meaning the modules expect, a bounded wait, and
// a gathered send, on Winsock. The host's sockets do not block (see SocketSupportWindows.h): a call that is
// to wait waits here, on the socket and on its wake event, so a close from another thread ends it.
#include "PlatformSockets.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <chrono>

#include "SendCursor.h"
#include "SocketAddressText.h"
#include "SocketSupportWindows.h"

namespace platform {

// Flags of this layer's own, never passed to Winsock: Windows has neither MSG_DONTWAIT nor
// MSG_MORE (its sends leave as soon as they can).
const int kDontWait = 0x40000000;
const int kMoreFollows = 0x20000000;

namespace {

constexpr int kOwnFlags = 0x40000000 | 0x20000000;

// A shut-down socket (a close from another thread) reads as the end of the stream, as it does
// on Linux.
bool closedElsewhere(int handle) { return winsock::woken(handle); }

}  // namespace

int recv(int handle, char* buffer, int length, int flags) {
    if (length < 0) {
        return -1;
    }
    const SOCKET s = winsock::toSocket(handle);
    for (;;) {
        if (closedElsewhere(handle)) {
            return 0;
        }
        const int got = ::recv(s, buffer, length, flags & ~kOwnFlags);
        if (got >= 0) {
            return got;
        }
        const int error = WSAGetLastError();
        if (error != WSAEWOULDBLOCK) {
            return error == WSAESHUTDOWN ? 0 : -1;
        }
        if (flags & kDontWait) {
            return kNothingWaiting;
        }
        if (winsock::waitFor(handle, FD_READ | FD_CLOSE, -1) < 0) {
            return -1;
        }
    }
}

int send(int handle, const char* buffer, int length, int flags) {
    if (length < 0) {
        return -1;
    }
    const SOCKET s = winsock::toSocket(handle);
    for (;;) {
        const int sent = ::send(s, buffer, length, flags & ~kOwnFlags);
        if (sent >= 0) {
            return sent;
        }
        if (WSAGetLastError() != WSAEWOULDBLOCK || closedElsewhere(handle) ||
            winsock::waitFor(handle, FD_WRITE | FD_CLOSE, -1) < 0) {
            return -1;
        }
    }
}

bool endSending(int handle) { return ::shutdown(winsock::toSocket(handle), SD_SEND) == 0; }

int waitReadable(int handle, int timeoutMs) {
    return winsock::waitFor(handle, FD_READ | FD_ACCEPT | FD_CLOSE, timeoutMs);
}

// WSASend takes the pieces as they lie; what it could not take at once is sent from where it
// stopped when the socket has room again.
int sendAllWithin(int handle, const SendPiece* pieces, int count, int timeoutMs, int flags) {
    using Clock = std::chrono::steady_clock;
    SendCursor cursor(pieces, count);
    if (!cursor.valid()) {
        return -1;
    }
    const SOCKET s = winsock::toSocket(handle);
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!cursor.done()) {
        WSABUF buffers[kMaxSendPieces];
        DWORD used = 0;
        cursor.rest([&](const char* data, std::size_t length) {
            buffers[used++] = {static_cast<ULONG>(length), const_cast<char*>(data)};
        });
        DWORD sent = 0;
        if (::WSASend(s, buffers, used, &sent, static_cast<DWORD>(flags & ~kOwnFlags), nullptr, nullptr) ==
            0) {
            cursor.advance(sent);
            continue;
        }
        if (WSAGetLastError() != WSAEWOULDBLOCK || closedElsewhere(handle)) {
            return -1;
        }
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            return kTimedOut;
        }
        if (winsock::waitFor(handle, FD_WRITE | FD_CLOSE, static_cast<int>(left)) < 0) {
            return -1;
        }
    }
    return cursor.length();
}

std::string peerAddress(int handle) {
    sockaddr_storage peer{};
    int length = sizeof peer;
    if (::getpeername(winsock::toSocket(handle), reinterpret_cast<sockaddr*>(&peer), &length) != 0) {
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
