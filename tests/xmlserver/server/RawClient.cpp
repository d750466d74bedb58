// The loopback client of the server tests.
#include "RawClient.h"

#include <thread>

#include "ClientSockets.h"

namespace server_test {

namespace {

using Clock = std::chrono::steady_clock;
using namespace testing_support;

// Sends the whole string, going on after a partial send from the first byte not yet taken. A
// result of zero or less ends it with false, when part of the bytes may already be out; an empty
// string sends nothing and returns true.
bool sendAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const long n = sendBytes(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

// The deadline is checked only after a failed attempt, so a timeout of 0 still makes one try and
// then returns -1. Each try uses a fresh socket; on success the caller owns it and must close it.
int connectClient(int port, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        const int fd = tcpSocket();
        if (connectLoopback(fd, port)) {
            setNoDelay(fd);
            return fd;
        }
        closeSocket(fd);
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
        // The cast drops fractions, so with less than a whole millisecond left this is 0 and the
        // read ends as timed out, keeping the reply received so far.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            result.timedOut = true;
            return result;
        }
        if (waitReadable(fd, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        const long n = recvBytes(fd, buffer, sizeof buffer);
        if (n > 0) {
            result.reply.append(buffer, static_cast<size_t>(n));
        } else {
            // Zero bytes is the peer's orderly close; a negative result is recorded as a reset.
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
            // A failed send ends only the sending: the server may have replied and closed early,
            // and that reply is still read below.
            break;
        }
    }
    if (shutdownAfter) {
        shutdownSending(fd);
    }
    // The limit starts here, so the pauses between pieces do not use it up.
    Exchange result = readToEnd(fd, limit);
    closeSocket(fd);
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
        // A wait of 0 only polls, so a quiet server does not stretch the gap between bytes.
        if (waitReadable(fd, 0) > 0) {
            const long n = recvBytes(fd, buffer, sizeof buffer);
            if (n <= 0) {
                result.reset = n < 0;
                break;
            }
            result.reply.append(buffer, static_cast<size_t>(n));
        }
        open = sendAll(fd, "a");
    }
    // Reaching maxBytes counts as a timeout only while sends still succeed: if the last byte's
    // send fails, sent equals maxBytes but open is false.
    result.timedOut = open && sent == maxBytes;
    closeSocket(fd);
    return result;
}

}  // namespace server_test
