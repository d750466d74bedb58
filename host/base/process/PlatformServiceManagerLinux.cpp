// The service manager's notification socket on Linux: a datagram socket connected to the
// address in NOTIFY_SOCKET. The protocol is that one datagram, so it is written here rather
// than taken from a library that every host process would then load.
#include "PlatformServiceManager.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace platform {

ServiceManagerSocket::ServiceManagerSocket() {
    const char* name = std::getenv("NOTIFY_SOCKET");
    if (!name || !*name) {
        return;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t length = std::strlen(name);
    if ((name[0] != '/' && name[0] != '@') || length >= sizeof address.sun_path) {
        why = std::string("NOTIFY_SOCKET is neither a socket path nor an abstract name: ") + name;
        return;
    }
    std::memcpy(address.sun_path, name, length);
    if (name[0] == '@') {
        address.sun_path[0] = '\0';  // an abstract name: its length, not a zero byte, ends it
    }
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + length + (name[0] == '/'));
    const int descriptor = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (descriptor < 0) {
        why = std::string("socket: ") + std::strerror(errno);
        return;
    }
    if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), size) != 0) {
        why = std::string("cannot reach NOTIFY_SOCKET ") + name + ": " + std::strerror(errno);
        ::close(descriptor);
        return;
    }
    fd = descriptor;
}

ServiceManagerSocket::~ServiceManagerSocket() {
    if (fd >= 0) {
        ::close(fd);
    }
}

bool ServiceManagerSocket::send(const std::string& state) {
    if (fd < 0) {
        return false;
    }
    ssize_t sent = -1;
    do {
        sent = ::send(fd, state.data(), state.size(), MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent != static_cast<ssize_t>(state.size())) {
        why = std::string("cannot notify the service manager: ") + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace platform
