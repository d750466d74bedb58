// Reading one request from an accepted connection, having its reply built, and sending the
// reply with one call. Only the path is used; the rest of the request is read past. The steps,
// each its own function: receive until complete (taking the path after every chunk), check
// admission and build the reply, send it, and tell the caller whether anything may be left
// unread.
#include "RequestHandling.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "HeaderScan.h"
#include "JComponent.h"
#include "JException.h"
#include "JRequestReports.h"
#include "KeyMasking.h"
#include "RequestNotes.h"
#include "RequestPolicy.h"
#include "RequestReporting.h"
#include "XServer2.h"

namespace {

using request_rules::kKeptLimit;
using request_rules::kMaxRequestHead;

constexpr int kReceiveSize = 10000;    // bytes asked of one receive
constexpr int kMaxReceiveCalls = 399;  // a request that needs more is refused

// A debug line of format filled with value, while the server's debug setting is on.
void traceNumber(const XServer2& server, const char* format, int value) {
    if (server.debug) {
        char line[64];
        std::snprintf(line, sizeof line, format, value);
        JComponent::debug(JString(line));
    }
}

// What has been received of one request so far. Only the request's own bytes count: those up
// to its end, which its bytes alone decide.
struct ReceivedRequest {
    Connection::Clock::time_point acceptedAt;
    RequestEnd end = RequestEnd::stopped;
    // The request's first bytes, for the path: below kKeptLimit, and a NUL ends them.
    std::string kept;
    bool keptClosed = false;  // a NUL or the limit ended the kept text
    bool keptFull = false;    // the limit did, and the request went on
    // Every byte of the request goes through the header scan, past the text kept too (large
    // cookies, a long URL): the checks see every header line, in bounded memory.
    HeaderScan headers;
    std::size_t received = 0;
    int receiveCalls = 0;
    bool dataSeen = false;
    int lineBreakRun = 0;  // line breaks in a row at the end of what has been received
    bool lineBreakPairSeen = false;
    bool complete = false;
    bool lastChunkFilled = false;  // the last receive took all it asked for: more may be queued
    bool bytesAfterEnd = false;    // the last chunk went on past the request's end

    // Cut before its end by the deadline, a failed receive, or a stop or reset: what arrived
    // may be a value's first digits. A client that closes its side in order has ended it.
    bool cut() const { return dataSeen && (end == RequestEnd::receiveFailed || end == RequestEnd::stopped); }

    // A set request's path must end within the kept text, or its last item would be cut.
    bool pathCut() const { return keptFull && !request_rules::findRequestPath(kept).blankAfter; }
};

// The bytes of chunk that belong to the request, read into its header scan; marks it complete
// when they end it. A request line without an HTTP version ends at the first line-break pair,
// as the value programs send it; one with a version (as browsers send it) once its header lines
// have ended, so that the checks see them all.
std::size_t takeRequestBytes(ReceivedRequest& request, std::string_view chunk) {
    const std::string_view bytes = chunk.substr(0, kMaxRequestHead - request.received);
    std::size_t used = 0;
    if (!request.lineBreakPairSeen) {
        const std::size_t pairEnd = request_rules::lineBreakPairEnd(bytes, request.lineBreakRun);
        if (pairEnd == std::string_view::npos) {
            return request.headers.take(bytes);
        }
        // The pair ends the request line at the latest, and no header line can end before it.
        used = request.headers.take(bytes.substr(0, pairEnd));
        request.lineBreakPairSeen = true;
        if (!request.headers.versioned()) {
            request.complete = true;
            return used;
        }
    }
    used += request.headers.take(bytes.substr(used));
    request.complete = request.headers.blockEnded();
    return used;
}

// The request's first bytes, up to the limit or the first NUL, whatever the chunks were.
void keepText(ReceivedRequest& request, std::string_view bytes) {
    if (request.keptClosed) {
        return;
    }
    const std::size_t room = kKeptLimit - 1 - request.kept.size();
    const std::size_t nul = bytes.find('\0');
    const std::string_view text = bytes.substr(0, nul);
    if (text.size() > room) {
        request.kept.append(text.substr(0, room));
        request.keptClosed = request.keptFull = true;
        return;
    }
    request.kept.append(text);
    request.keptClosed = nul != std::string_view::npos;
}

// One chunk: its bytes of the request read and kept, the path taken from the text so far,
// output 300 announced. True when the reading is over: the request is complete, or its end
// would lie beyond kMaxRequestHead.
bool takeChunk(XServer2& server, ReceivedRequest& request, const char* chunk, int n) {
    const std::string_view bytes(chunk, static_cast<std::size_t>(n));
    request.lastChunkFilled = n == kReceiveSize;
    const std::size_t used = takeRequestBytes(request, bytes);
    request.bytesAfterEnd = used < bytes.size();
    request.received += used;
    keepText(request, bytes.substr(0, used));
    request.dataSeen = true;
    server.requestedURL = JString(std::string(request_rules::findRequestPath(request.kept).path));
    // The lines are built only when they are written, and show no key.
    if (server.debug) {
        JComponent::debug(JString("requestedURL is:"));
        JComponent::debug(JString(key_masking::withKeysHidden(server.requestedURL.view())));
    }
    server.broadcast(XServer2::kRequestOutput);
    if (server.debug) {
        JComponent::debug(JString("dataBuf now: " + key_masking::withKeysHidden(request.kept)));
    }
    if (request.complete) {
        request.end = RequestEnd::complete;
        return true;
    }
    if (request.received == kMaxRequestHead) {
        request.end = RequestEnd::headTooLong;
        return true;
    }
    return false;
}

// Receives until the request is complete, the connection ends or is closed from this side, a
// deadline passes, a limit is reached. Throws what the host throws.
//
// The end is looked for in every byte received, kept or not, across chunks and past zero
// bytes: a long URL, large cookies or a stray NUL would otherwise hide the end of a request
// until its deadline.
void receiveRequest(XServer2& server, Connection& connection, ReceivedRequest& request) {
    using request_rules::kFirstDataTimeout;
    char receiveBuffer[kReceiveSize + 1];
    while (!connection.closedHere()) {
        if (request.receiveCalls == kMaxReceiveCalls) {
            request.end = RequestEnd::tooManyReceives;
            return;
        }
        ++request.receiveCalls;
        traceNumber(server, "socketHandle is %d", connection.handle());
        const auto deadline =
            request.acceptedAt +
            (request.dataSeen ? request_rules::headDeadline(request.received) : kFirstDataTimeout);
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
        receiveBuffer[n] = '\0';
        if (takeChunk(server, request, receiveBuffer, n)) {
            return;
        }
    }
    request.end = RequestEnd::stopped;
}

// The refusals of the reading itself, then the checks, then the reply for the path; a cut
// request gets the reply of one that sets nothing.
void chooseReply(XServer2& server, const ReceivedRequest& request) {
    if (request.end == RequestEnd::headTooLong) {
        server.refuseRequest(refusalText(RequestVerdict::headTooLong));
    } else if (request.end == RequestEnd::tooManyReceives) {
        server.refuseRequest(refusalText(RequestVerdict::tooManyPieces));
    } else if (server.admitRequest(request.headers, request.pathCut())) {
        server.buildReply(request.cut() ? XServer2::ReplyFor::cutRequest : XServer2::ReplyFor::wholeRequest);
    }
}

// Nothing can follow the peer's close, and a whole request without a body leaves nothing
// behind (a read-off would cost a receive that finds nothing on almost every connection). One
// that ends at its request line may have header lines after it.
bool clientMaySendMore(const ReceivedRequest& request) {
    switch (request.end) {
        case RequestEnd::peerClosed:
            return false;
        case RequestEnd::complete:
            return request.lastChunkFilled || request.bytesAfterEnd ||
                   (request.headers.versioned() && request_rules::moreMayFollow(request.headers));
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

// While the host shows requests, the items of a set request note what they did.
class RequestNotesTaken {
public:
    RequestNotesTaken(XServer2& owner, bool wanted) : server(owner) {
        if (wanted) {
            server.requestNotes = &notes;
        }
    }
    RequestNotesTaken(const RequestNotesTaken&) = delete;
    RequestNotesTaken& operator=(const RequestNotesTaken&) = delete;
    ~RequestNotesTaken() { server.requestNotes = nullptr; }

    RequestNotes notes;

private:
    XServer2& server;
};

RequestOutcome readAndAnswer(XServer2& server, Connection& connection) {
    RequestOutcome outcome;
    ReceivedRequest request;
    request.acceptedAt = connection.now();
    outcome.readOffUntil = request.acceptedAt + request_rules::kRequestDeadline;
    server.requestedURL = JString();
    try {
        receiveRequest(server, connection, request);
    } catch (JException* e) {
        JComponent::debug(JString("input stream thread got exception"));
        delete e;
        request.end = RequestEnd::hostException;
    }
    outcome.end = request.end;
    outcome.stillSending =
        request.end == RequestEnd::headTooLong || request.end == RequestEnd::tooManyReceives;
    if (request.end == RequestEnd::hostException) {
        return outcome;  // no reply; the thread closes the connection
    }
    const bool reporting = JRequestReports::wanted();
    RequestNotesTaken taken(server, reporting);
    chooseReply(server, request);
    server.requestNotes = nullptr;
    outcome.unreadMayWait = clientMaySendMore(request);
    outcome.replied = true;
    outcome.sent = sendReply(server, connection, request);
    if (reporting) {
        JRequestReports::report(server, requestReport(server, connection.peer(), request.cut(),
                                                      outcome.sent >= 0, std::move(taken.notes)));
    }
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

std::chrono::milliseconds request_rules::headDeadline(std::size_t received) {
    const auto allowance = std::chrono::seconds(received / kHeadBytesPerSecond);
    return std::min<std::chrono::milliseconds>(kHeadDeadline + allowance, kRequestDeadline);
}

// run carries the count of line breaks in a row from one chunk to the next.
std::size_t request_rules::lineBreakPairEnd(std::string_view chunk, int& run) {
    for (std::size_t i = 0; i < chunk.size(); ++i) {
        const char c = chunk[i];
        run = (c == '\r' || c == '\n') ? run + 1 : 0;
        if (run == 2) {
            return i + 1;
        }
    }
    return std::string_view::npos;
}

bool request_rules::lineBreakPairEnds(std::string_view chunk, int& run) {
    return lineBreakPairEnd(chunk, run) != std::string_view::npos;
}

request_rules::PathInText request_rules::findRequestPath(std::string_view text) {
    const std::size_t blank = text.find(' ');
    if (blank == std::string_view::npos) {
        return {};
    }
    const std::string_view rest = text.substr(blank + 1);
    const std::size_t end = rest.find(' ');
    return {rest.substr(0, end), end != std::string_view::npos};
}

// Kept whole whatever its length.
JString request_rules::extractRequestPath(const char* text) {
    return JString(std::string(findRequestPath(text).path));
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
