// Reading one request from an accepted connection, having its reply built, and sending the
// reply with one call.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "CloseReasons.h"
#include "JComponent.h"
#include "JException.h"
#include "PlatformSockets.h"
#include "XServer2.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kReceiveSize = 10000;            // bytes asked of one recv
constexpr std::size_t kDataBufLimit = 5000;    // the request text kept stays below this
constexpr int kMaxReceiveCalls = 399;          // a request that needs more is dropped unanswered
// A connection that stays silent this long after its accept is let go (browsers open spare
// connections and leave them unused while every other client would be refused).
constexpr std::chrono::milliseconds kFirstDataTimeout{1000};
// A request must be complete this long after its accept; a trickle of bytes does not extend it.
constexpr std::chrono::milliseconds kRequestDeadline{5000};

// A debug line of format filled with value, while the server's debug setting is on.
void traceNumber(const XServer2& server, const char* format, int value) {
    if (server.debug) {
        char line[64];
        std::snprintf(line, sizeof line, format, value);
        JComponent::debug(JString(line));
    }
}

// One receive that waits no longer than the connection's limits allow: the count received,
// 0 when the peer has closed its side, -1 on failure or when the limit has passed.
int receiveInTime(int socketHandle, char* buffer, bool dataSeen, Clock::time_point acceptedAt) {
    const Clock::time_point limit = acceptedAt + (dataSeen ? kRequestDeadline : kFirstDataTimeout);
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(limit - Clock::now()).count();
    if (left <= 0 || platform::waitReadable(socketHandle, static_cast<int>(left)) != 1) {
        return -1;
    }
    return platform::recv(socketHandle, buffer, kReceiveSize, 0);
}

}  // namespace

// Server thread, with serverState 2. The path is taken from the whole request text received so
// far, so a request line that arrives in pieces is still read as one; when the first chunk is
// too long to be kept, its own path stands. A connection that brings no data is answered for
// the empty path, never for an earlier client's request.
int XServer2::handleRequest() {
    const Clock::time_point acceptedAt = Clock::now();
    char receiveBuffer[kReceiveSize + 1];
    std::string dataBuf;
    int receiveCalls = 0;
    bool dataSeen = false;
    bool firstChunkLeftOut = false;
    bool textLeftOut = false;
    JString firstChunkPath;

    requestedURL = JString();
    try {
        while (serverState > 1) {
            const int socketHandle = clientOutput;
            if (receiveCalls == kMaxReceiveCalls) {
                return -1;  // never complete: no reply; the thread closes the connection
            }
            ++receiveCalls;
            traceNumber(*this, "socketHandle is %d", socketHandle);
            const int n = receiveInTime(socketHandle, receiveBuffer, dataSeen, acceptedAt);
            trace("got result");
            if (n > 0) {
                receiveBuffer[n] = '\0';
                const bool kept = dataBuf.size() + static_cast<std::size_t>(n) < kDataBufLimit;
                textLeftOut = textLeftOut || !kept;
                if (kept) {
                    dataBuf.append(receiveBuffer, std::strlen(receiveBuffer));
                } else if (!dataSeen) {
                    firstChunkLeftOut = true;
                    firstChunkPath = extractRequestPath(receiveBuffer);
                }
                dataSeen = true;
                requestedURL = firstChunkLeftOut ? firstChunkPath : extractRequestPath(dataBuf.c_str());
                trace("requestedURL is:");
                trace(requestedURL);
                broadcast(kRequestOutput);
                clientSeen = true;
                if (debug) {  // the line is built only when it is written
                    JComponent::debug(JString("dataBuf now: " + dataBuf));
                }
            } else {
                trace(n < 0 ? "-1" : "z result");
                serverState = 0;
            }
            if (lineBreakPairSeen(dataBuf.c_str())) {
                break;
            }
        }
    } catch (JException* e) {
        JComponent::debug(JString("input stream thread got exception"));
        delete e;
        return -1;
    }

    const int socketHandle = clientOutput;
    if (admitRequest(dataBuf, textLeftOut)) {
        buildReply();
    }
    trace(replyText.c_str());
    const int sent = platform::send(socketHandle, replyText.data(), static_cast<int>(replyText.size()), 0);
    if (sent == -1) {
        closeSockets(close_reason::kSendFailed);
        serverState = 0;
    }
    traceNumber(*this, "send result is %d", sent);
    return sent == -1 ? -1 : 0;
}

// Two consecutive carriage returns or line feeds, in any mix: a single "\r\n" is enough.
bool XServer2::lineBreakPairSeen(const char* text) {
    int run = 0;
    for (const char* at = text; *at != '\0'; ++at) {
        run = (*at == '\r' || *at == '\n') ? run + 1 : 0;
        if (run == 2) {
            return true;
        }
    }
    return false;
}

// The text between the first blank and the next blank (or the end); line breaks do not end
// it. Kept whole whatever its length; no blank gives the empty path.
JString XServer2::extractRequestPath(const char* text) {
    const char* start = std::strchr(text, ' ');
    if (start == nullptr) {
        return JString();
    }
    ++start;
    const char* end = std::strchr(start, ' ');
    return JString(end == nullptr ? std::string(start) : std::string(start, end));
}
