// The request rules: one request read from a connection, its reply built and sent.
#pragma once

#include <chrono>
#include <cstddef>
#include <string_view>

#include "Connection.h"
#include "HeaderScan.h"
#include "JString.h"

class XServer2;

// Why the reading of a request stopped.
enum class RequestEnd {
    complete,         // its end arrived (see request_rules::kMaxRequestHead for what that is)
    peerClosed,       // the peer closed its side first
    receiveFailed,    // a receive failed, or the first-data or request deadline passed
    stopped,          // the connection was closed from this side meanwhile (a stop or a reset)
    tooManyReceives,  // not complete within the receive limit: refused
    headTooLong,      // its request line and header lines passed kMaxRequestHead: refused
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
    // The client is still sending the request that was refused for its size: it is read off
    // until its end, at most until readOffUntil, after the reply's end of stream.
    bool stillSending = false;
    Connection::Clock::time_point readOffUntil{};
};

namespace request_rules {

// A connection that stays silent this long after its accept is let go (browsers open spare
// connections and leave them unused while every other client would be refused).
constexpr std::chrono::milliseconds kFirstDataTimeout{1000};
// A request must be complete this long after its accept, its header lines included, and a
// trickle of bytes does not extend it: while one connection is served, every other client is
// refused, so a client that sends a byte now and then would hold the server for as long as it
// is let. A real client writes its request at once, and the whole of it arrives within a few
// round trips of the connection (milliseconds on a local network, well under a second over a
// slow mobile link with a lost segment sent again); the first second is the first data's. A
// request of more than kHeadBytesPerSecond bytes (a head of large cookies on a slow link) is
// given a second more for each such share that has come, up to kRequestDeadline.
constexpr std::chrono::milliseconds kHeadDeadline{2000};
constexpr std::size_t kHeadBytesPerSecond = std::size_t{64} << 10;
// The reply must have gone this long after the accept (and a refused request's rest is read
// off until then); no request is read beyond it either.
constexpr std::chrono::milliseconds kRequestDeadline{5000};
// When the reading of a request that has brought received bytes so far ends: kHeadDeadline
// after its accept, later for a large one (see above), never after kRequestDeadline.
std::chrono::milliseconds headDeadline(std::size_t received);
// A request whose end has not come within this many bytes is refused ("request refused: header
// lines too long"): room for any cookies a browser keeps for one site, read in bounded time.
constexpr std::size_t kMaxRequestHead = std::size_t{1} << 20;
// The request's first bytes kept for its path: fewer than this, up to its first NUL.
constexpr std::size_t kKeptLimit = 5000;

// Two consecutive carriage returns or line feeds, in any mix. Read over a stream of chunks:
// the count of chunk's bytes up to and including the one that completes a pair, counting on
// from run (the line breaks in a row that ended the chunks before; 0 at first), or npos.
std::size_t lineBreakPairEnd(std::string_view chunk, int& run);
bool lineBreakPairEnds(std::string_view chunk, int& run);

// The path of a request text: between the first blank and the next blank (or the end of the
// text); line breaks do not end it, and a text with no blank has the empty path.
struct PathInText {
    std::string_view path;
    bool blankAfter = false;  // a blank ends it within the text
};
PathInText findRequestPath(std::string_view text);
JString extractRequestPath(const char* text);
// Whether a client whose request has these header lines may send more after it: true until a
// blank line has ended them, and after it when a header announces a body.
bool moreMayFollow(const HeaderScan& headers);

}  // namespace request_rules

// Server thread, while serverState is 2: reads one request from connection, sets requestedURL,
// announces output 300 after every chunk, has the reply built and sends it with one call. Leaves
// serverState and the sockets alone; the caller acts on the outcome.
//
// What a request gets depends on its bytes alone, never on how they were split (but for the
// receive limit): a request line without an HTTP version is complete at its first line-break
// pair, one with a version once its header lines have ended; the path is read from the same
// kept first bytes, and the checks see every header line up to the end. A set request is
// applied whole or not at all: one cut before its end (by the deadline, a failed receive, or a
// stop or reset from the host's side) sets nothing, and so does one whose path does not end
// within the bytes kept.
RequestOutcome serveRequest(XServer2& server, Connection& connection);
