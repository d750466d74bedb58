// The seam between the request rules and an accepted connection: receive and send with a
// deadline, read off what is waiting, close, and the clock the deadlines are measured on.
//
// SocketConnection is the one over the host's socket; tests and fuzz targets use a scripted one
// (tests/support/ScriptedConnection.h) whose clock moves only when its script pauses.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

class Connection {
public:
    using Clock = std::chrono::steady_clock;

    virtual ~Connection() = default;

    virtual Clock::time_point now() = 0;
    // Waits until deadline for data: the count received (1 .. length), 0 when the peer has closed
    // its side, -1 on failure or when the deadline passed first.
    virtual int receive(char* buffer, int length, Clock::time_point deadline) = 0;
    // Sends the length bytes, all before deadline: length, or -1 on failure or past deadline.
    // The connection's close follows: the last bytes may wait for it and leave with it.
    virtual int send(const char* buffer, int length, Clock::time_point deadline) = 0;
    // As send for head followed by body, handed to the system together, so that a body as
    // large as a page is sent where it lies, not copied behind its head: the length of both.
    virtual int sendGathered(std::string_view head, std::string_view body, Clock::time_point deadline) = 0;
    // As send, for bytes that the peer must answer before anything more is sent (a TLS
    // handshake's): they leave at once instead of waiting for more. By default as send.
    virtual int sendPromptly(const char* buffer, int length, Clock::time_point deadline) {
        return send(buffer, length, deadline);
    }
    // Takes up to length bytes of what the peer has sent and no one has read, without waiting:
    // the count, or 0 when nothing is there, the peer has closed, or the receive failed.
    virtual int receiveWaiting(char* buffer, int length) = 0;
    // Reads off what the peer has sent and no one has read, without waiting for more.
    virtual void drain() = 0;
    // For a peer that is still sending a request that has been answered (refused as too long):
    // ends this side's stream after the reply, so that the peer sees the reply end, and reads
    // off what it sends until it ends its side, a receive fails, or until passes. The close that
    // follows is then orderly, not a reset over the reply.
    virtual void readOffUntilEnd(Clock::time_point until) = 0;
    // The number that stands for the connection in debug lines.
    virtual int handle() const = 0;
    // The client's address and port, for the lines that name it ("127.0.0.1:52344"); "" when
    // unknown.
    virtual std::string peer() const { return {}; }
    // Either thread: closes the connection; a receive or send under way on it returns. A close
    // from this side (a stop or a reset) is told apart from the peer's by closedHere().
    virtual void close() = 0;
    virtual bool closedHere() const = 0;
};
