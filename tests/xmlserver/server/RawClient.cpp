// The loopback client of the server tests.
#include "RawClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace server_test {

namespace {

using Clock = std::chrono::steady_clock;

bool sendAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

int connectClient(int port, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            int on = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            return fd;
        }
        ::close(fd);
        if (Clock::now() >= deadline) {
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

Exchange readToEnd(int fd, std::chrono::milliseconds limit) {
    Exchange result;
    result.connected = true;
    const auto deadline = Clock::now() + limit;
    char buffer[65536];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            result.timedOut = true;
            return result;
        }
        pollfd wait{fd, POLLIN, 0};
        if (::poll(&wait, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            result.reply.append(buffer, static_cast<size_t>(n));
        } else {
            result.reset = n < 0;
            return result;
        }
    }
}

Exchange exchange(int port, const std::vector<Piece>& pieces, bool shutdownAfter,
                  std::chrono::milliseconds limit) {
    int fd = connectClient(port);
    if (fd < 0) {
        return Exchange{};
    }
    for (const Piece& piece : pieces) {
        if (piece.pauseBeforeMs > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(piece.pauseBeforeMs));
        }
        if (!sendAll(fd, piece.bytes)) {
            break;
        }
    }
    if (shutdownAfter) {
        ::shutdown(fd, SHUT_WR);
    }
    Exchange result = readToEnd(fd, limit);
    ::close(fd);
    return result;
}

Exchange trickle(int port, const std::string& prefix, int gapMs, int maxBytes) {
    int fd = connectClient(port);
    if (fd < 0) {
        return Exchange{};
    }
    Exchange result;
    result.connected = true;
    bool open = sendAll(fd, prefix);
    char buffer[4096];
    int sent = 0;
    for (; open && sent < maxBytes; ++sent) {
        std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
        pollfd wait{fd, POLLIN, 0};
        if (::poll(&wait, 1, 0) > 0) {
            ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                result.reset = n < 0;
                break;
            }
            result.reply.append(buffer, static_cast<size_t>(n));
        }
        open = sendAll(fd, "a");
    }
    result.timedOut = open && sent == maxBytes;
    ::close(fd);
    return result;
}

}  // namespace server_test
