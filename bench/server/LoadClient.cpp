// The benchmark's load client.
#include "LoadClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <thread>

namespace server_bench {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kReplyWaitMs = 5000;  // one reply, once connected

// -1: refused; 0: connected but no reply; 1: answered.
int attempt(int port, const std::string& request) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
        ::close(fd);
        return 0;
    }
    char buffer[4096];
    size_t got = 0;
    for (;;) {
        pollfd wait{fd, POLLIN, 0};
        if (::poll(&wait, 1, kReplyWaitMs) <= 0) {
            break;
        }
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            break;
        }
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    return got > 0 ? 1 : 0;
}

}  // namespace

double LoadResult::percentileUs(double p) const {
    if (latenciesUs.empty()) {
        return 0;
    }
    std::vector<double> sorted = latenciesUs;
    std::sort(sorted.begin(), sorted.end());
    const size_t at = std::min(sorted.size() - 1, static_cast<size_t>(p * static_cast<double>(sorted.size())));
    return sorted[at];
}

bool requestOnce(int port, const std::string& request, std::chrono::milliseconds limit, int* refused) {
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        const int result = attempt(port, request);
        if (result == 1) {
            return true;
        }
        if (result == -1 && refused != nullptr) {
            ++*refused;
        }
    }
    return false;
}

LoadResult runLoad(int port, const std::string& request, int requests, int clients,
                   std::chrono::milliseconds giveUp) {
    LoadResult total;
    std::mutex lock;
    std::vector<std::thread> threads;
    const auto began = Clock::now();
    for (int c = 0; c < clients; ++c) {
        const int share = requests / clients + (c < requests % clients ? 1 : 0);
        threads.emplace_back([&, share] {
            LoadResult mine;
            for (int i = 0; i < share; ++i) {
                const auto start = Clock::now();
                if (requestOnce(port, request, giveUp, &mine.refused)) {
                    ++mine.answered;
                    mine.latenciesUs.push_back(
                        std::chrono::duration<double, std::micro>(Clock::now() - start).count());
                } else {
                    ++mine.failed;
                }
            }
            std::lock_guard<std::mutex> guard(lock);
            total.answered += mine.answered;
            total.refused += mine.refused;
            total.failed += mine.failed;
            total.latenciesUs.insert(total.latenciesUs.end(), mine.latenciesUs.begin(), mine.latenciesUs.end());
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    total.seconds = std::chrono::duration<double>(Clock::now() - began).count();
    return total;
}

}  // namespace server_bench
