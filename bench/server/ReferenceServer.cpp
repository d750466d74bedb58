// The reference server of the benchmark.
#include "ReferenceServer.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

#include "ClientSockets.h"

namespace server_bench {

namespace {

constexpr int kReceiveSize = 10000;

// Any two neighbours out of CR and LF count, so a single CR LF is already a pair: "GET /i
// HTTP/1.0" and its line end complete a request.
bool lineBreakPair(const std::string& text) {
    int run = 0;
    for (char c : text) {
        run = (c == '\r' || c == '\n') ? run + 1 : 0;
        if (run == 2) {
            return true;
        }
    }
    return false;
}

}  // namespace

ReferenceServer::ReferenceServer(int portNumber, std::string replyText)
    : port(portNumber), reply(std::move(replyText)) {
    // Opened here rather than in the thread, so that a failure reaches the caller as an exception.
    const int first = openListener();
    if (first < 0) {
        throw std::runtime_error("reference server: cannot listen on port " + std::to_string(port));
    }
    thread = std::thread([this, first] { serve(first); });
}

ReferenceServer::~ReferenceServer() {
    // Set before listening is read, while serve() stores listening before it reads stopping:
    // whichever comes first, either the accept is woken or the loop sees the stop.
    stopping = true;
    const int listener = listening.load();
    if (listener >= 0) {
        ::shutdown(listener, SHUT_RDWR);  // wakes the accept
    }
    thread.join();
}

int ReferenceServer::openListener() const { return testing_support::listeningSocket(port); }

void ReferenceServer::serve(int listener) {
    char buffer[kReceiveSize];
    while (listener >= 0) {
        listening = listener;
        if (stopping) {
            ::close(listener);
            return;
        }
        const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        // Withdrawn before the close, so that a stop reading it from here on does not shut down a
        // number that may since belong to another descriptor.
        listening = -1;
        ::close(listener);
        if (connection < 0) {
            return;  // shut down by the stop
        }
        std::string request;
        while (!lineBreakPair(request)) {
            const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
            if (n <= 0) {
                break;
            }
            request.append(buffer, static_cast<size_t>(n));
        }
        (void)!::send(connection, reply.data(), reply.size(), MSG_NOSIGNAL);
        // The next listener opens before this connection closes, so a client that connects after
        // the end of stream finds one. A stop or a failed open gives -1, which ends the loop.
        listener = stopping ? -1 : openListener();
        ::close(connection);
    }
}

}  // namespace server_bench
