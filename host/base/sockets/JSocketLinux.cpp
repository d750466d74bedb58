// TCP sockets on Linux: the listener (bind, listen, accept that a close from another thread
// wakes, listening stopped and resumed on the bound socket).
#include "JSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>

#include "JBindAddress.h"
#include "JException.h"
#include "JSocketHandle.h"
#include "JSocketShared.h"

using socket_shared::guardFor;
using socket_shared::handleOf;
using socket_shared::refuse;
using socket_shared::report;

namespace {

// A peer on this machine: 127.0.0.0/8, ::1, or 127.0.0.0/8 mapped into IPv6.
bool isLoopback(const sockaddr_storage& peer) {
    if (peer.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(peer);
        return (ntohl(v4.sin_addr.s_addr) >> 24) == 127;
    }
    if (peer.ss_family == AF_INET6) {
        const in6_addr& v6 = reinterpret_cast<const sockaddr_in6&>(peer).sin6_addr;
        return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
    }
    return false;
}

std::string reason(int error) { return std::system_category().message(error); }

[[noreturn]] void fail(const std::string& call, unsigned short port, int error) {
    refuse(port, call + " failed for port " + std::to_string(port) + ": " + reason(error));
}

}  // namespace

// ---- The bind address

std::string bindAddressProblem(const std::string& address) {
    sockaddr_storage storage{};
    socklen_t length = 0;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    if (inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        length = sizeof *v4;
    } else if (inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        length = sizeof *v6;
    } else {
        return "\"" + address + "\" is no IPv4 or IPv6 address";
    }
    const int fd = ::socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return "\"" + address + "\" cannot be used here: " + reason(errno);
    }
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&storage), length) == 0;
    const int error = errno;
    ::close(fd);
    return bound ? "" : "\"" + address + "\" is no address of this machine: " + reason(error);
}

// ---- JServerSocket

JServerSocket::JServerSocket(unsigned short port) {
    if (port == 0) {
        refuse(port, "bind refused port 0: a listener needs a fixed port, not an ephemeral one");
    }

    const std::string address = bindAddress().str();
    sockaddr_storage storage{};
    socklen_t length = 0;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    if (inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        length = sizeof *v4;
    } else if (inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        length = sizeof *v6;
    } else {
        refuse(port, "bind failed for port " + std::to_string(port) + ": \"" + address +
                         "\" is no IPv4 or IPv6 address");
    }

    // Blocking: accept sleeps in the kernel until a client comes or a close shuts it down.
    int fd = ::socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        fail("socket", port, errno);
    }
    auto shared = std::make_shared<JSocketHandle>(fd, port, address);  // frees fd on every failure below

    // Before bind: the server listens again on the same port while an earlier connection may
    // still sit in TIME_WAIT.
    int on = 1;
    if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
        fail("setsockopt(SO_REUSEADDR)", port, errno);
    }
    // Accepted connections inherit this: once the server has closed and the client has
    // acknowledged the end of stream, the connection is gone at once instead of waiting in
    // FIN_WAIT2 and then TIME_WAIT. The client still gets the whole reply and an orderly end of
    // stream. accept() gives connections from other machines the ordinary close back.
    int noLinger = -1;
    if (setsockopt(fd, IPPROTO_TCP, TCP_LINGER2, &noLinger, sizeof noLinger) != 0) {
        fail("setsockopt(TCP_LINGER2)", port, errno);
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0) {
        fail("bind(" + address + ")", port, errno);
    }
    socket = std::move(shared);
}

bool JServerSocket::listen(int backlog) {
    std::shared_ptr<JSocketHandle> shared = handleOf(this, socket);
    int fd = -1;
    if (!shared || !shared->enterAccept(fd)) {
        return false;
    }
    const bool ok = ::listen(fd, backlog) == 0;
    const int error = errno;
    shared->leaveAccept();
    const unsigned short port = shared->boundPort();  // known: no system call on every listen
    report(port, ok,
           ok ? std::string() : "listen failed for port " + std::to_string(port) + ": " + reason(error));
    return ok;
}

bool JServerSocket::accept(JSocket& client) {
    std::shared_ptr<JSocketHandle> shared = handleOf(this, socket);
    int fd = -1;
    if (!shared || !shared->enterAccept(fd)) {
        return false;
    }

    // A close from another thread shuts the listener down, which makes a blocked accept4 fail
    // at once, and one that starts after it fail without blocking.
    int connection = -1;
    sockaddr_storage peer{};
    for (;;) {
        socklen_t peerLength = sizeof peer;
        // Accepted connections do not inherit O_NONBLOCK on Linux: they are blocking, as the
        // header promises.
        connection = ::accept4(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength, SOCK_CLOEXEC);
        if (connection >= 0) {
            break;
        }
        // Interrupted, or gone again before it was taken: wait for the next one.
        if ((errno != EINTR && errno != ECONNABORTED) || shared->isClosed()) {
            break;
        }
    }
    shared->leaveAccept();
    if (connection < 0) {
        return false;
    }

    if (!isLoopback(peer)) {
        // A reset after the reply can cost a remote client the reply's unread end on some
        // systems: such connections keep the ordinary close and its TIME_WAIT.
        int ordinary = 0;
        (void)setsockopt(connection, IPPROTO_TCP, TCP_LINGER2, &ordinary, sizeof ordinary);
    }
    auto accepted = std::make_shared<JSocketHandle>(connection);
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
    socklen_t length = sizeof storage;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &length) != 0) {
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
