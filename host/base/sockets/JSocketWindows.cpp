// TCP sockets on Windows: the listener (bind with SO_EXCLUSIVEADDRUSE, listen, accept that a
// close from another thread wakes, listening stopped and resumed on a bound socket).
#include "JSocket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "JBindAddress.h"
#include "JException.h"
#include "JSocketHandle.h"
#include "JSocketShared.h"
#include "SocketSupportWindows.h"

using socket_shared::guardFor;
using socket_shared::handleOf;
using socket_shared::refuse;
using socket_shared::report;

namespace {

[[noreturn]] void fail(const std::string& call, unsigned short port, int error) {
    refuse(port, call + " failed for port " + std::to_string(port) + ": " + winsock::reason(error));
}

}  // namespace

// ---- The bind address

std::string bindAddressProblem(const std::string& address) {
    in6_addr probe{};
    if (inet_pton(AF_INET, address.c_str(), &probe) != 1 &&
        inet_pton(AF_INET6, address.c_str(), &probe) != 1) {
        return "\"" + address + "\" is no IPv4 or IPv6 address";
    }
    std::string failedCall;
    int error = 0;
    const int fd = winsock::makeBoundSocket(address, 0, failedCall, error);
    if (fd < 0) {
        return "\"" + address + "\" is no address of this machine: " + winsock::reason(error);
    }
    winsock::forget(fd);
    ::closesocket(winsock::toSocket(fd));
    return "";
}

// ---- JServerSocket

JServerSocket::JServerSocket(unsigned short port) {
    if (port == 0) {
        refuse(port, "bind refused port 0: a listener needs a fixed port, not an ephemeral one");
    }
    const std::string address = bindAddress().str();
    in6_addr probe{};
    if (inet_pton(AF_INET, address.c_str(), &probe) != 1 &&
        inet_pton(AF_INET6, address.c_str(), &probe) != 1) {
        refuse(port, "bind failed for port " + std::to_string(port) + ": \"" + address +
                         "\" is no IPv4 or IPv6 address");
    }
    std::string failedCall;
    int error = 0;
    const int fd = winsock::makeBoundSocket(address, port, failedCall, error);
    if (fd < 0) {
        fail(failedCall, port, error);
    }
    socket = std::make_shared<JSocketHandle>(fd, port, address);
}

bool JServerSocket::listen(int backlog) {
    std::shared_ptr<JSocketHandle> shared = handleOf(this, socket);
    int fd = -1;
    if (!shared || !shared->enterAccept(fd)) {
        return false;
    }
    const bool ok = ::listen(winsock::toSocket(fd), backlog) == 0;
    const int error = WSAGetLastError();
    shared->leaveAccept();
    const unsigned short port = shared->boundPort();
    report(port, ok,
           ok ? std::string()
              : "listen failed for port " + std::to_string(port) + ": " + winsock::reason(error));
    return ok;
}

bool JServerSocket::accept(JSocket& client) {
    std::shared_ptr<JSocketHandle> shared = handleOf(this, socket);
    int fd = -1;
    if (!shared || !shared->enterAccept(fd)) {
        return false;
    }

    // The listener does not block: the wait is the platform's, which a close from another
    // thread ends at once.
    SOCKET connection = INVALID_SOCKET;
    for (;;) {
        connection = ::accept(winsock::toSocket(fd), nullptr, nullptr);
        if (connection != INVALID_SOCKET) {
            break;
        }
        const int error = WSAGetLastError();
        if (shared->isClosed()) {
            break;
        }
        if (error == WSAEWOULDBLOCK) {
            if (winsock::waitFor(fd, FD_ACCEPT | FD_CLOSE, -1) < 0) {
                break;
            }
            continue;
        }
        // Gone again before it was taken: wait for the next one.
        if (error != WSAECONNRESET && error != WSAEINTR) {
            break;
        }
    }
    shared->leaveAccept();
    if (connection == INVALID_SOCKET) {
        return false;
    }
    // An accepted socket would inherit the listener's non-blocking mode anyway; it also must
    // not be inherited by child processes, and its number must fit the modules' int.
    if (!winsock::fitsInt(connection) || !winsock::prepare(connection)) {
        ::closesocket(connection);
        return false;
    }
    winsock::addWake(winsock::toInt(connection));
    auto accepted = std::make_shared<JSocketHandle>(winsock::toInt(connection));
    std::lock_guard<std::mutex> guard(guardFor(&client));
    client.socket.swap(accepted);
    return true;
}

unsigned short JServerSocket::localPort() const {
    int fd = handle();
    if (fd < 0) {
        return 0;
    }
    sockaddr_storage storage{};
    int length = sizeof storage;
    if (getsockname(winsock::toSocket(fd), reinterpret_cast<sockaddr*>(&storage), &length) != 0) {
        return 0;
    }
    if (storage.ss_family == AF_INET) {
        return ntohs(reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
    }
    if (storage.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port);
    }
    return 0;
}
