// The request rules: one request read from a connection, its reply built and sent.
#pragma once

#include <string_view>

#include "Connection.h"
#include "HeaderScan.h"
#include "JString.h"

class XServer2;

// Why the reading of a request stopped.
enum class RequestEnd {
    complete,         // a line-break pair arrived
    peerClosed,       // the peer closed its side first
    receiveFailed,    // a receive failed, or the first-data or request deadline passed
    stopped,          // the connection was closed from this side meanwhile (a stop or a reset)
    tooManyReceives,  // not complete within the receive limit: not answered
    hostException,    // a host exception ended it: not answered
    outOfMemory,      // it could not get the memory its reply needs: not answered
};

struct RequestOutcome {
    RequestEnd end = RequestEnd::complete;
    bool replied = false;  // a reply was handed to send
    int sent = -1;         // what send returned, when it was called
    // The client may have sent, or may still send, bytes that were not received: they are to be
    // read off before the close, which would otherwise reset the connection over the reply.
    bool unreadMayWait = true;
};

namespace request_rules {

// A connection that stays silent this long after its accept is let go (browsers open spare
// connections and leave them unused while every other client would be refused).
constexpr std::chrono::milliseconds kFirstDataTimeout{1000};
// A request must be complete this long after its accept; a trickle of bytes does not extend it.
constexpr std::chrono::milliseconds kRequestDeadline{5000};

// Two consecutive carriage returns or line feeds, in any mix, end a request. Read over a stream
// of chunks: true when chunk completes a pair, counting on from run (the line breaks in a row
// that ended the chunks before; 0 at first). Every byte counts.
bool lineBreakPairEnds(std::string_view chunk, int& run);
// The request's path: the text between the first blank and the next blank (or the end).
JString extractRequestPath(const char* text);
// Whether a client whose request has these header lines may send more after it: true until a
// blank line has ended them, and after it when a header announces a body.
bool moreMayFollow(const HeaderScan& headers);

}  // namespace request_rules

// Server thread, while serverState is 2: reads one request from connection, sets requestedURL,
// announces output 300 after every chunk, has the reply built and sends it with one call. Leaves
// serverState and the sockets alone; the caller acts on the outcome. A request cut before its
// end (by the deadline, a failed receive, or a stop or reset from the host's side) sets nothing.
RequestOutcome serveRequest(XServer2& server, Connection& connection);
