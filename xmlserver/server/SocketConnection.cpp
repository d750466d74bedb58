// The connection seam over the host's socket calls. The handle is taken from clientOutput anew
// for every call, as the connection's own stream holds it.
#include "SocketConnection.h"

#include <algorithm>

#include "PlatformSockets.h"
#include "XServer2.h"

namespace {

// What a finished connection's client sent beyond its request is read off before the close,
// so that the close does not turn into a reset over the reply; at most this much.
constexpr int kDrainChunk = 4096;
constexpr int kMaxDrainReads = 16;

}  // namespace

int SocketConnection::handle() const { return server.clientOutput.get(); }

std::string SocketConnection::peer() const { return platform::peerAddress(handle()); }

// The flag comes first: a receive that the close wakes finds it set.
void SocketConnection::close() {
    closedOnThisSide = true;
    server.clientSocket.own().close();
}

// The deadline is looked at first, on the clock alone, so that a trickle of bytes does not
// outlast it. Most requests are waiting by the time their client is accepted: one receive
// takes them, and only a receive that would block waits for data.
int SocketConnection::receive(char* buffer, int length, Clock::time_point deadline) {
    const int socketHandle = handle();
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
        return -1;
    }
    const int n = platform::recv(socketHandle, buffer, length, platform::kDontWait);
    if (n != platform::kNothingWaiting) {
        return n;  // data, the peer's close, or a failure such as a reset, which stays a failure
    }
    if (platform::waitReadable(socketHandle, static_cast<int>(left)) != 1) {
        return -1;
    }
    return platform::recv(socketHandle, buffer, length, 0);
}

// A client that does not read its reply would otherwise hold the one connection for ever: the
// send waits for room no later than the deadline, then fails, and the connection is closed as
// after any failed send. What fits at once still goes, so a request answered at its deadline
// has its reply. The close follows the reply, so its end may wait for the close and leave with
// the end of stream.
int SocketConnection::sendGathered(std::string_view head, std::string_view body, Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    const platform::SendPiece pieces[] = {{head.data(), head.size()}, {body.data(), body.size()}};
    const int sent = platform::sendAllWithin(
        handle(), pieces, 2, static_cast<int>(std::max<long long>(left, 0)), platform::kMoreFollows);
    if (sent == platform::kTimedOut) {
        server.trace("reply not taken by the client within the request deadline: connection closed");
        return -1;
    }
    return sent;
}

int SocketConnection::send(const char* buffer, int length, Clock::time_point deadline) {
    if (length < 0) {
        return -1;
    }
    return sendGathered(std::string_view(buffer, static_cast<std::size_t>(length)), {}, deadline);
}

int SocketConnection::sendPromptly(const char* buffer, int length, Clock::time_point deadline) {
    if (length < 0) {
        return -1;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    const int sent =
        platform::sendWithin(handle(), buffer, length, static_cast<int>(std::max<long long>(left, 0)), 0);
    return sent == platform::kTimedOut ? -1 : sent;
}

int SocketConnection::receiveWaiting(char* buffer, int length) {
    return std::max(platform::recv(handle(), buffer, length, platform::kDontWait), 0);
}

void SocketConnection::drain() {
    const int socketHandle = handle();
    if (socketHandle < 0) {
        return;
    }
    char scrap[kDrainChunk];
    for (int i = 0; i < kMaxDrainReads; ++i) {
        if (platform::recv(socketHandle, scrap, kDrainChunk, platform::kDontWait) <= 0) {
            break;
        }
    }
}

void SocketConnection::readOffUntilEnd(Clock::time_point until) {
    const int socketHandle = handle();
    if (socketHandle < 0 || closedOnThisSide) {
        return;
    }
    if (!platform::endSending(socketHandle)) {
        return;
    }
    char scrap[kDrainChunk];
    for (;;) {
        const int n = platform::recv(socketHandle, scrap, kDrainChunk, platform::kDontWait);
        if (n == platform::kNothingWaiting) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
            if (left <= 0 || platform::waitReadable(socketHandle, static_cast<int>(left)) != 1) {
                return;
            }
        } else if (n <= 0) {
            return;  // the peer's end of stream, or a failure
        }
    }
}
