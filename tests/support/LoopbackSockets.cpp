// Loopback TCP sockets for tests and benchmarks, with the system's calls.
#include "LoopbackSockets.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace testing_support {

namespace {

// Opens, probes and counts TCP sockets for tests. Getting a free port, listening and checking a
// port all go through one helper that makes and binds a loopback socket, while connecting builds
// its own address because it also accepts IPv6. Counting TIME_WAIT opens no socket and reads the
// kernel's tables instead. A socket whose setup fails is closed before the error value is
// returned, so callers own only the descriptors they receive.
sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A socket bound to 127.0.0.1:port (0: a port the system picks), -1 when it cannot be bound.
int boundSocket(int port, bool reuseAddress) {
    // Without SOCK_CLOEXEC a program started by a test could inherit the socket and keep the port
    // held after it is closed here.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    const int on = 1;
    if (reuseAddress) {
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    }
    sockaddr_in address = loopback(port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

int freePort() {
    // Binding to port 0 lets the system choose; getsockname then tells which port it was. The
    // socket is closed again so that the caller can bind the port, and until then another process
    // may take it.
    const int fd = boundSocket(0, false);
    if (fd < 0) {
        return 0;
    }
    sockaddr_in address{};
    socklen_t length = sizeof address;
    const int port =
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 ? ntohs(address.sin_port) : 0;
    ::close(fd);
    return port;
}

int connectTo(int port, const std::string& address) {
    sockaddr_storage storage{};
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    // connect needs the size that belongs to the address family, so the IPv6 branch replaces this
    // value.
    socklen_t length = sizeof *v4;
    if (inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<uint16_t>(port));
    } else if (inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<uint16_t>(port));
        length = sizeof *v6;
    } else {
        return -1;
    }
    const int fd = ::socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    if (::connect(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int listenOn(int port, bool reuseAddress, int backlog) {
    const int fd = boundSocket(port, reuseAddress);
    // A failed bind skips the listen and falls through, returning the -1 it already holds.
    if (fd >= 0 && ::listen(fd, backlog) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool portIsFree(int port) {
    const int fd = boundSocket(port, false);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

int timeWaitCount(int port) {
    // The tables give the state as two hexadecimal digits, compared here as text.
    constexpr const char* kTimeWait = "06";
    int count = 0;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);  // the column names
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state;
            fields >> slot >> local >> remote >> state;
            const auto colon = local.rfind(':');
            // Address and port are hexadecimal with a colon between them: for 0100007F:1F90 the
            // part after the colon is read in base 16 and gives 8080. The colon and the state are
            // tested first, so only matching rows are converted.
            if (colon != std::string::npos && state == kTimeWait &&
                std::stoi(local.substr(colon + 1), nullptr, 16) == port) {
                ++count;
            }
        }
    }
    return count;
}

}  // namespace testing_support
