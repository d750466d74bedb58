// The benchmark's load client.
#include "LoadClient.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "ClientSockets.h"

namespace server_bench {

namespace {

using Clock = std::chrono::steady_clock;

// Handed to SO_RCVTIMEO, so it bounds each single wait in recv; a reply that keeps arriving in
// pieces may take longer in all.
constexpr int kReplyWaitMs = 5000;                  // one reply, once connected
// Looked at before an attempt starts, not during one. As both limits are 5 s, an attempt that
// waits out its receive limit leaves no time for another.
constexpr std::chrono::milliseconds kGiveUp{5000};  // one request, refusals included

// noReply gathers a failed or short send, a receive time-out and an end of stream before any byte;
// reset stays apart because request() judges it by what had arrived.
enum class Outcome { refused, noReply, answered, reset };

// The TLS client of every connection: the servers' certificate is the bench's own, and no
// session is kept, so that each connection makes a whole handshake on either server.
SSL_CTX* tlsClient() {
    static SSL_CTX* const context = [] {
        SSL_CTX* made = SSL_CTX_new(TLS_client_method());
        SSL_CTX_set_verify(made, SSL_VERIFY_NONE, nullptr);
        SSL_CTX_set_session_cache_mode(made, SSL_SESS_CACHE_OFF);
        SSL_CTX_set_options(made, SSL_OP_NO_TICKET);
        return made;
    }();
    return context;
}

// The TLS half of an attempt on the connected fd: handshake, request, reply to TLS's close
// alert (or the end of the stream).
Outcome attemptTls(int fd, const std::string& request, std::string& reply) {
    SSL* ssl = SSL_new(tlsClient());
    SSL_set_fd(ssl, fd);
    Outcome outcome = Outcome::noReply;
    if (SSL_connect(ssl) == 1 && SSL_write(ssl, request.data(), static_cast<int>(request.size())) > 0) {
        char buffer[16384];
        for (;;) {
            const int n = SSL_read(ssl, buffer, sizeof buffer);
            if (n > 0) {
                reply.append(buffer, static_cast<size_t>(n));
                continue;
            }
            const int error = SSL_get_error(ssl, n);
            if (error == SSL_ERROR_ZERO_RETURN || (error == SSL_ERROR_SYSCALL && errno == 0)) {
                outcome = reply.empty() ? Outcome::noReply : Outcome::answered;
            } else if (error == SSL_ERROR_SYSCALL && errno == ECONNRESET) {
                outcome = Outcome::reset;
            }
            break;
        }
    } else if (errno == ECONNRESET) {
        outcome = Outcome::reset;
    }
    ERR_clear_error();
    SSL_free(ssl);
    return outcome;
}

// One connection: connect, send the request, read to the end of stream.
Outcome attempt(int port, const std::string& request, std::string& reply, bool tls) {
    reply.clear();
    const int fd = testing_support::connectTo("127.0.0.1", port);
    if (fd < 0) {
        return Outcome::refused;
    }
    // One bound for every wait on the reply; no poll before each receive, which would cost the
    // client time that the servers' figures then carry.
    timeval limit{kReplyWaitMs / 1000, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    if (tls) {
        errno = 0;
        const Outcome outcome = attemptTls(fd, request, reply);
        ::close(fd);
        return outcome;
    }
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
        ::close(fd);
        return Outcome::noReply;
    }
    char buffer[16384];
    Outcome outcome = Outcome::noReply;
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            outcome = errno == ECONNRESET ? Outcome::reset : Outcome::noReply;  // else the time-out
            break;
        }
        if (n == 0) {
            outcome = reply.empty() ? Outcome::noReply : Outcome::answered;
            break;
        }
        reply.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return outcome;
}

// One request, retried while refused; false when given up. The check's time goes to untimed:
// it is the client's work, and a check that picks among several replies (a changing page) would
// otherwise weigh on one server's figures more than on another's.
bool request(const Load& load, LoadResult& into, std::string& reply, Clock::duration& untimed) {
    const auto deadline = Clock::now() + kGiveUp;
    while (Clock::now() < deadline) {
        switch (attempt(load.port, load.request, reply, load.tls)) {
            case Outcome::refused:
                ++into.refused;
                continue;
            case Outcome::answered:
                if (load.check) {
                    const auto checked = Clock::now();
                    const bool right = load.check(reply);
                    untimed += Clock::now() - checked;
                    if (!right) {
                        ++into.wrong;
                    }
                }
                return true;
            case Outcome::reset:
                // Reset before any byte of the reply: a connection that a listener's queue held
                // when the listener stopped, refused as a connect would have been.
                if (reply.empty()) {
                    ++into.refused;
                    continue;
                }
                ++into.wrong;
                return true;
            case Outcome::noReply:
                continue;
        }
    }
    return false;
}

}  // namespace

// Sorts a copy and takes index p * n rounded down, held to the last element. With 5 latencies, p =
// 0.5 gives index 2, the middle one, and p = 1 gives 5, held to 4.
double LoadResult::percentileUs(double p) const {
    if (latenciesUs.empty()) {
        return 0;
    }
    std::vector<double> sorted = latenciesUs;
    std::sort(sorted.begin(), sorted.end());
    const size_t at =
        std::min(sorted.size() - 1, static_cast<size_t>(p * static_cast<double>(sorted.size())));
    return sorted[at];
}

bool pinThisThread(int core) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(core, &set);
    return pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0;
}

std::string requestOnce(int port, const std::string& text, std::chrono::milliseconds limit, bool tls) {
    const auto deadline = Clock::now() + limit;
    std::string reply;
    while (Clock::now() < deadline) {
        if (attempt(port, text, reply, tls) == Outcome::answered) {
            return reply;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return {};
}

namespace {

// Sends the prelude of request i (when the load has one) and waits for its reply; its time.
Clock::duration sendPrelude(const Load& load, int i, std::string& reply) {
    if (!load.prelude) {
        return Clock::duration{0};
    }
    const auto sent = Clock::now();
    Load first = load;
    first.request = load.prelude(i);
    first.check = nullptr;
    LoadResult ignored;
    Clock::duration unused{0};
    request(first, ignored, reply, unused);
    return Clock::now() - sent;
}

// One client's share of the load: its results, and the time that is not the load's own
// (preludes, and with one client its checks).
LoadResult runClient(const Load& load, int share, Clock::time_point end, Clock::duration& untimed) {
    LoadResult mine;
    mine.latenciesUs.reserve(static_cast<size_t>(share > 0 ? share : 100000));
    std::string reply;
    for (int i = 0; load.duration.count() > 0 ? Clock::now() < end + untimed : i < share; ++i) {
        untimed += sendPrelude(load, i, reply);
        const auto start = Clock::now();
        Clock::duration checking{0};
        const bool answered = request(load, mine, reply, checking);
        // With one client the server idles while its client checks; with several, the others
        // keep it busy meanwhile, so their checks stay in the load's time.
        if (load.clients == 1) {
            untimed += checking;
        }
        if (answered) {
            ++mine.answered;
            mine.latenciesUs.push_back(
                std::chrono::duration<double, std::micro>(Clock::now() - start - checking).count());
        } else {
            ++mine.failed;
        }
    }
    return mine;
}

}  // namespace

LoadResult runLoad(const Load& load) {
    if (load.prelude && load.clients != 1) {
        throw std::runtime_error("a load with a prelude has one client");
    }
    LoadResult total;
    Clock::duration untimed{0};
    std::mutex lock;
    std::vector<std::thread> threads;
    const auto began = Clock::now();
    const auto end = began + load.duration;
    for (int c = 0; c < load.clients; ++c) {
        const int share = load.requests / load.clients + (c < load.requests % load.clients ? 1 : 0);
        threads.emplace_back([&, c, share] {
            if (!load.cores.empty()) {
                pinThisThread(load.cores[static_cast<size_t>(c) % load.cores.size()]);
            }
            Clock::duration myUntimed{0};
            const LoadResult mine = runClient(load, share, end, myUntimed);
            std::lock_guard<std::mutex> guard(lock);
            untimed += myUntimed;
            total.answered += mine.answered;
            total.refused += mine.refused;
            total.failed += mine.failed;
            total.wrong += mine.wrong;
            total.latenciesUs.insert(total.latenciesUs.end(), mine.latenciesUs.begin(),
                                     mine.latenciesUs.end());
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    total.seconds = std::chrono::duration<double>(Clock::now() - began - untimed).count();
    return total;
}

}  // namespace server_bench
