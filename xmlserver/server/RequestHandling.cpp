// Reading one request from an accepted connection, having its reply built, and sending the
// reply with one call. Only the path is used; the rest of the request is read past. The steps,
// each its own function: receive until complete (taking the path after every chunk), read the
// header lines still on the way, check admission and build the reply, send it, and tell the
// caller whether anything may be left unread.
#include "RequestHandling.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "HeaderScan.h"
#include "JComponent.h"
#include "JException.h"
#include "XServer2.h"

namespace {

constexpr int kReceiveSize = 10000;          // bytes asked of one receive
constexpr std::size_t kDataBufLimit = 5000;  // the request text kept stays below this
constexpr int kMaxReceiveCalls = 399;        // a request that needs more is dropped unanswered
// What is read without waiting, beyond a complete request, for header lines still on the way.
constexpr std::size_t kWaitingReadLimit = std::size_t{1} << 20;

// A debug line of format filled with value, while the server's debug setting is on.
void traceNumber(const XServer2& server, const char* format, int value) {
    if (server.debug) {
        char line[64];
        std::snprintf(line, sizeof line, format, value);
        JComponent::debug(JString(line));
    }
}

// What has been received of one request so far.
struct ReceivedRequest {
    Connection::Clock::time_point acceptedAt;
    RequestEnd end = RequestEnd::stopped;
    std::string dataBuf;  // the text kept for the path, below kDataBufLimit
    // Every received byte goes through the header scan, past the text kept too (large cookies,
    // a long URL): the checks see every header line, in bounded memory.
    HeaderScan headers;
    std::size_t received = 0;
    int receiveCalls = 0;
    bool dataSeen = false;
    bool firstChunkLeftOut = false;
    JString firstChunkPath;
    int lineBreakRun = 0;  // line breaks in a row at the end of what has been received
    bool lineBreakPairSeen = false;
    bool setRequest = false;       // the path so far begins with "/set"
    bool lastChunkFilled = false;  // the last receive took all it asked for: more may be queued

    // Complete at its first line break pair; a set request that names an HTTP version only
    // once its header lines have ended, since the checks must see them all before it is applied.
    bool complete() const {
        return lineBreakPairSeen && (!setRequest || !headers.versioned() || headers.blockEnded());
    }

    // Cut before its end by the deadline, a failed receive, or a stop or reset: what arrived
    // may be a value's first digits. A client that closes its side in order has ended it.
    bool cut() const { return dataSeen && (end == RequestEnd::receiveFailed || end == RequestEnd::stopped); }
};

// One chunk: kept (when it fits), the path taken from the text so far, output 300 announced.
// True when the chunk completes the request.
bool takeChunk(XServer2& server, ReceivedRequest& request, char* chunk, int n) {
    request.lastChunkFilled = n == kReceiveSize;
    chunk[n] = '\0';
    const bool kept = request.dataBuf.size() + static_cast<std::size_t>(n) < kDataBufLimit;
    request.received += static_cast<std::size_t>(n);
    request.headers.take(std::string_view(chunk, static_cast<std::size_t>(n)));
    if (kept) {
        request.dataBuf.append(chunk, std::strlen(chunk));
    } else if (!request.dataSeen) {
        request.firstChunkLeftOut = true;
        request.firstChunkPath = request_rules::extractRequestPath(chunk);
    }
    request.dataSeen = true;
    server.requestedURL = request.firstChunkLeftOut
                              ? request.firstChunkPath
                              : request_rules::extractRequestPath(request.dataBuf.c_str());
    request.setRequest = server.requestedURL.view().starts_with("/set");
    server.trace("requestedURL is:");
    server.trace(server.requestedURL);
    server.broadcast(XServer2::kRequestOutput);
    if (server.debug) {  // the line is built only when it is written
        JComponent::debug(JString("dataBuf now: " + request.dataBuf));
    }
    if (request_rules::lineBreakPairEnds(std::string_view(chunk, static_cast<std::size_t>(n)),
                                         request.lineBreakRun)) {
        request.lineBreakPairSeen = true;
    }
    return request.complete();
}

// Receives until the request is complete, the connection ends or is closed from this side, a
// deadline passes, or the receive limit is reached. Throws what the host throws.
//
// The line-break pair is looked for in every byte received, kept or not, across chunks and
// past zero bytes: a long URL, large cookies or a stray NUL would otherwise hide the end of a
// request until its deadline.
void receiveRequest(XServer2& server, Connection& connection, ReceivedRequest& request) {
    using request_rules::kFirstDataTimeout;
    using request_rules::kRequestDeadline;
    char receiveBuffer[kReceiveSize + 1];
    while (!connection.closedHere()) {
        if (request.receiveCalls == kMaxReceiveCalls) {
            request.end = RequestEnd::tooManyReceives;
            return;
        }
        ++request.receiveCalls;
        traceNumber(server, "socketHandle is %d", connection.handle());
        const auto deadline = request.acceptedAt + (request.dataSeen ? kRequestDeadline : kFirstDataTimeout);
        const int n = connection.receive(receiveBuffer, kReceiveSize, deadline);
        server.trace("got result");
        if (n <= 0) {
            server.trace(n < 0 ? "-1" : "z result");
            // A close from this side wakes the receive as the peer's close or a failure would.
            request.end = connection.closedHere() ? RequestEnd::stopped
                          : n < 0                 ? RequestEnd::receiveFailed
                                                  : RequestEnd::peerClosed;
            return;
        }
        if (takeChunk(server, request, receiveBuffer, n)) {
            request.end = RequestEnd::complete;
            return;
        }
    }
    request.end = RequestEnd::stopped;
}

// A long request completes with its request line, and its header lines may still be on the
// way: what is already waiting is read for them (the rest of the request is read past in any
// case). True when its header lines still show no end: the request may have carried, beyond
// what arrived, the very headers that the checks look for.
bool readWaitingHeaderLines(Connection& connection, ReceivedRequest& request) {
    if (request.received < kDataBufLimit) {
        return false;
    }
    char buffer[kReceiveSize];
    std::size_t read = 0;
    while (!request.headers.blockEnded() && read < kWaitingReadLimit) {
        const int n = connection.receiveWaiting(buffer, kReceiveSize);
        if (n <= 0) {
            break;
        }
        read += static_cast<std::size_t>(n);
        request.headers.take(std::string_view(buffer, static_cast<std::size_t>(n)));
    }
    return !request.headers.blockEnded();
}

// Admission first, then the reply for the path; a cut request gets the reply of one that sets
// nothing.
void chooseReply(XServer2& server, const ReceivedRequest& request, bool headersMayBeMissing) {
    if (server.admitRequest(request.headers, request.end == RequestEnd::complete, headersMayBeMissing)) {
        server.buildReply(request.cut() ? XServer2::ReplyFor::cutRequest : XServer2::ReplyFor::wholeRequest);
    }
}

// Nothing can follow the peer's close, and a whole request without a body leaves nothing
// behind (a read-off would cost a receive that finds nothing on almost every connection).
bool clientMaySendMore(const ReceivedRequest& request) {
    switch (request.end) {
        case RequestEnd::peerClosed:
            return false;
        case RequestEnd::complete:
            return request.lastChunkFilled || request.received >= kDataBufLimit ||
                   request_rules::moreMayFollow(request.headers);
        default:
            return true;
    }
}

// The reply with one call, due by the request deadline: its text, and the page where it lies.
int sendReply(XServer2& server, Connection& connection, const ReceivedRequest& request) {
    server.traceReply();
    const int sent = connection.sendGathered(server.replyText, server.replyBody,
                                             request.acceptedAt + request_rules::kRequestDeadline);
    traceNumber(server, "send result is %d", sent);
    return sent;
}

}  // namespace

namespace {

RequestOutcome readAndAnswer(XServer2& server, Connection& connection) {
    RequestOutcome outcome;
    ReceivedRequest request;
    request.acceptedAt = connection.now();
    server.requestedURL = JString();
    try {
        receiveRequest(server, connection, request);
    } catch (JException* e) {
        JComponent::debug(JString("input stream thread got exception"));
        delete e;
        request.end = RequestEnd::hostException;
    }
    outcome.end = request.end;
    if (request.end == RequestEnd::tooManyReceives || request.end == RequestEnd::hostException) {
        return outcome;  // no reply; the thread closes the connection
    }
    chooseReply(server, request, readWaitingHeaderLines(connection, request));
    outcome.unreadMayWait = clientMaySendMore(request);
    outcome.replied = true;
    outcome.sent = sendReply(server, connection, request);
    return outcome;
}

}  // namespace

// A connection that brings no data is answered for the empty path, never for an earlier
// client's request. A request whose reply cannot get the memory it needs (a page grown beyond
// what the machine has) is dropped, and the connection with it; the process goes on.
RequestOutcome serveRequest(XServer2& server, Connection& connection) {
    try {
        return readAndAnswer(server, connection);
    } catch (const std::bad_alloc&) {
        try {
            JComponent::debug(JString("request dropped: out of memory"));
        } catch (const std::bad_alloc&) {  // not even the line's few bytes: the drop says it
        }
        RequestOutcome dropped;
        dropped.end = RequestEnd::outOfMemory;
        return dropped;
    }
}

// run carries the count of line breaks in a row from one chunk to the next.
bool request_rules::lineBreakPairEnds(std::string_view chunk, int& run) {
    for (const char c : chunk) {
        run = (c == '\r' || c == '\n') ? run + 1 : 0;
        if (run == 2) {
            return true;
        }
    }
    return false;
}

// The text between the first blank and the next blank (or the end); line breaks do not end
// it. Kept whole whatever its length; no blank gives the empty path.
JString request_rules::extractRequestPath(const char* text) {
    const char* start = std::strchr(text, ' ');
    if (start == nullptr) {
        return JString();
    }
    ++start;
    const char* end = std::strchr(start, ' ');
    return JString(end == nullptr ? std::string(start) : std::string(start, end));
}

// A body is announced by Content-Length (other than 0) or Transfer-Encoding.
bool request_rules::moreMayFollow(const HeaderScan& headers) {
    if (!headers.blockEnded()) {
        return true;
    }
    if (headers.value(HeaderScan::transferEncoding)) {
        return true;
    }
    const std::optional<std::string> length = headers.value(HeaderScan::contentLength);
    return length && *length != "0";
}
