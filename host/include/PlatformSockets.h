// The platform's socket calls on a raw handle, with the meaning the server module expects:
// an int handle, an int count, -1 on failure, and never a signal for a closed peer.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// Flag for recv: take what is there now, do not wait.
extern const int kDontWait;
// Flag for send: more follows at once (more data, or the close), so the bytes may wait for it
// and leave in one segment with it, the reply with its end of stream.
extern const int kMoreFollows;

// Receives up to length bytes: the count (1 .. length), 0 when the peer has closed its side,
// -1 on failure (a reset connection included), kNothingWaiting with kDontWait when no data is
// there yet. Retries when interrupted.
constexpr int kNothingWaiting = -3;
int recv(int handle, char* buffer, int length, int flags);
// Sends up to length bytes: the count taken, or -1 on failure (a closed peer included).
int send(int handle, const char* buffer, int length, int flags);
// Ends the sending side: the peer reads the end of stream after what was sent. false on failure.
bool endSending(int handle);
// Waits up to timeoutMs for data (or the end of the connection) on handle: 1 when there is
// something to receive, 0 on time-out, -1 on failure.
int waitReadable(int handle, int timeoutMs);
// Sends all length bytes, waiting for room while the peer reads, for at most timeoutMs in all
// (with 0, only what fits at once): length when everything went, -1 on failure (a closed or
// shut-down socket included), kTimedOut when time ran out first. flags as for send.
constexpr int kTimedOut = -2;
int sendWithin(int handle, const char* buffer, int length, int timeoutMs, int flags);

// Bytes that a gathered send takes from where they lie.
struct SendPiece {
    const char* data;
    std::size_t length;
};
constexpr int kMaxSendPieces = 8;
// As sendWithin for count pieces (at most kMaxSendPieces) sent one after the other as one
// stream, handed to the system together and not copied into one buffer first: the sum of
// their lengths when everything went (-1 when that is more than an int counts), -1 on failure,
// kTimedOut when time ran out first.
int sendAllWithin(int handle, const SendPiece* pieces, int count, int timeoutMs, int flags);

// The address and port of the peer of a connected socket, as lines name it: "127.0.0.1:52344",
// "[::1]:52344"; "" when the system does not say.
std::string peerAddress(int handle);

}  // namespace platform
