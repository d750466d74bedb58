// Reading one request from an accepted connection, having its reply built, and sending the
// reply with one call. Only the path is used; the rest of the request is read past.
#include "RequestHandling.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "JComponent.h"
#include "JException.h"
#include "RequestHeaders.h"
#include "XServer2.h"

namespace {

constexpr int kReceiveSize = 10000;              // bytes asked of one receive
constexpr std::size_t kDataBufLimit = 5000;      // the request text kept stays below this
constexpr int kMaxReceiveCalls = 399;            // a request that needs more is dropped unanswered
constexpr std::size_t kHeaderTextLimit = 65536;  // request text read for its header lines

// A debug line of format filled with value, while the server's debug setting is on.
void traceNumber(const XServer2& server, const char* format, int value) {
    if (server.debug) {
        char line[64];
        std::snprintf(line, sizeof line, format, value);
        JComponent::debug(JString(line));
    }
}

}  // namespace

// The path is taken from the whole request text received so far, so a request line that
// arrives in pieces is still read as one; when the first chunk is too long to be kept, its own
// path stands. A connection that brings no data is answered for the empty path, never for an
// earlier client's request.
//
// The line-break pair is looked for in every byte received, kept or not, across chunks and
// past zero bytes: a long URL, large cookies or a stray NUL would otherwise hide the end of a
// request until its deadline. A set request cut off by the deadline or a failed receive before
// its end sets nothing (what arrived may be a value's first digits); it is answered with the
// help text for its path. A client that closes its side in order has ended its request.
RequestOutcome serveRequest(XServer2& server, Connection& connection) {
    using request_rules::kFirstDataTimeout;
    using request_rules::kRequestDeadline;

    RequestOutcome outcome;
    const Connection::Clock::time_point acceptedAt = connection.now();
    char receiveBuffer[kReceiveSize + 1];
    std::string dataBuf;
    int receiveCalls = 0;
    bool dataSeen = false;
    bool firstChunkLeftOut = false;
    // Every received byte, up to kHeaderTextLimit, for the header checks: header lines past
    // the text kept (large cookies, a long URL) are read too.
    std::string headerText;
    std::size_t received = 0;
    JString firstChunkPath;
    int lineBreakRun = 0;          // line breaks in a row at the end of what has been received
    bool lastChunkFilled = false;  // the last receive took all it asked for: more may be queued

    server.requestedURL = JString();
    outcome.end = RequestEnd::stopped;
    try {
        while (server.serverState == server_state::kServing) {
            if (receiveCalls == kMaxReceiveCalls) {
                outcome.end = RequestEnd::tooManyReceives;
                return outcome;  // never complete: no reply; the thread closes the connection
            }
            ++receiveCalls;
            traceNumber(server, "socketHandle is %d", connection.handle());
            const auto deadline = acceptedAt + (dataSeen ? kRequestDeadline : kFirstDataTimeout);
            const int n = connection.receive(receiveBuffer, kReceiveSize, deadline);
            server.trace("got result");
            if (n > 0) {
                lastChunkFilled = n == kReceiveSize;
                receiveBuffer[n] = '\0';
                const bool kept = dataBuf.size() + static_cast<std::size_t>(n) < kDataBufLimit;
                received += static_cast<std::size_t>(n);
                headerText.append(receiveBuffer, std::min(static_cast<std::size_t>(n),
                                                          kHeaderTextLimit - headerText.size()));
                if (kept) {
                    dataBuf.append(receiveBuffer, std::strlen(receiveBuffer));
                } else if (!dataSeen) {
                    firstChunkLeftOut = true;
                    firstChunkPath = request_rules::extractRequestPath(receiveBuffer);
                }
                dataSeen = true;
                server.requestedURL =
                    firstChunkLeftOut ? firstChunkPath : request_rules::extractRequestPath(dataBuf.c_str());
                server.trace("requestedURL is:");
                server.trace(server.requestedURL);
                server.broadcast(XServer2::kRequestOutput);
                if (server.debug) {  // the line is built only when it is written
                    JComponent::debug(JString("dataBuf now: " + dataBuf));
                }
                if (request_rules::lineBreakPairEnds(
                        std::string_view(receiveBuffer, static_cast<std::size_t>(n)), lineBreakRun)) {
                    outcome.end = RequestEnd::complete;
                    break;
                }
            } else {
                server.trace(n < 0 ? "-1" : "z result");
                outcome.end = n < 0 ? RequestEnd::receiveFailed : RequestEnd::peerClosed;
                break;
            }
        }
    } catch (JException* e) {
        JComponent::debug(JString("input stream thread got exception"));
        delete e;
        outcome.end = RequestEnd::hostException;
        return outcome;
    }

    // A long request completes with its request line, and its header lines may still be on the
    // way: what is already waiting is read for them (the rest of the request is read past in
    // any case). One that still shows no end of its header lines may have carried, beyond what
    // arrived, the very headers that the checks look for.
    bool headersMayBeMissing = false;
    if (received >= kDataBufLimit) {
        while (!request_headers::headerBlockEnds(headerText) && headerText.size() < kHeaderTextLimit) {
            const int n = connection.receiveWaiting(
                receiveBuffer,
                static_cast<int>(std::min<std::size_t>(kReceiveSize, kHeaderTextLimit - headerText.size())));
            if (n <= 0) {
                break;
            }
            headerText.append(receiveBuffer, static_cast<std::size_t>(n));
        }
        headersMayBeMissing = !request_headers::headerBlockEnds(headerText);
    }
    if (server.admitRequest(headerText, outcome.end == RequestEnd::complete, headersMayBeMissing)) {
        const bool cutOff = outcome.end == RequestEnd::receiveFailed && dataSeen;
        server.buildReply(cutOff ? XServer2::ReplyFor::cutRequest : XServer2::ReplyFor::wholeRequest);
    }
    // Nothing can follow a close, and a whole request without a body leaves nothing behind (a
    // read-off would cost a receive that finds nothing on almost every connection).
    if (outcome.end == RequestEnd::peerClosed) {
        outcome.unreadMayWait = false;
    } else if (outcome.end == RequestEnd::complete) {
        outcome.unreadMayWait =
            lastChunkFilled || received >= kDataBufLimit || request_rules::moreMayFollow(headerText);
    }
    server.traceReply();
    outcome.replied = true;
    outcome.sent = connection.sendGathered(server.replyText, server.replyBody, acceptedAt + kRequestDeadline);
    traceNumber(server, "send result is %d", outcome.sent);
    return outcome;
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

// Two consecutive carriage returns or line feeds, in any mix: a single "\r\n" is enough.
bool request_rules::lineBreakPairSeen(const char* text) {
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
JString request_rules::extractRequestPath(const char* text) {
    const char* start = std::strchr(text, ' ');
    if (start == nullptr) {
        return JString();
    }
    ++start;
    const char* end = std::strchr(start, ' ');
    return JString(end == nullptr ? std::string(start) : std::string(start, end));
}

// The header lines end at the first empty line. A body is announced by Content-Length (other
// than 0) or Transfer-Encoding.
bool request_rules::moreMayFollow(std::string_view text) {
    if (!request_headers::headerBlockEnds(text)) {
        return true;
    }
    if (request_headers::find(text, "Transfer-Encoding")) {
        return true;
    }
    const auto length = request_headers::find(text, "Content-Length");
    return length && *length != "0";
}
