// The seam between the server's life and its listening socket: open on a port, accept one
// client with a deadline, stop listening while that client is served, close; and the clock on
// which the life waits between two failed accepts.
//
// SocketListener is the one over the host's sockets; tests use a scripted one
// (tests/support/ScriptedListener.h) that plays openings, clients and failures on a fake clock.
#pragma once

#include <chrono>
#include <string>

#include "Connection.h"

class Listener {
public:
    using Clock = Connection::Clock;

    struct Opened {
        bool ok = false;
        std::string reason;  // why not, in the host's words ("listen" for a failed listen)
    };
    enum class Accepted {
        connection,  // a client is in connection()
        closed,      // the listener was closed (a stop or a reset): it takes no more clients
        failed,      // no client this time (the deadline passed, or the accept failed)
        broken,      // the host's accept threw: the listener is closed and takes no more clients
    };

    virtual ~Listener() = default;

    // Server thread: listens on the low 16 bits of port, with room for one waiting client.
    virtual Opened open(int port) = 0;
    // Server thread: waits until deadline for one client.
    virtual Accepted accept(Clock::time_point deadline) = 0;
    // The client accepted last.
    virtual Connection& connection() = 0;
    // Server thread, once a client is accepted: no further client until the next open, which
    // listens again on the same port without a new bind.
    virtual void stopListening() = 0;
    // Either thread: the port goes; an accept under way returns closed.
    virtual void close() = 0;
    // Host thread, with no server thread running: what close() could only shut down goes too.
    virtual void release() = 0;

    virtual Clock::time_point now() = 0;
    // Server thread: waits length on the listener's clock.
    virtual void pause(std::chrono::milliseconds length) = 0;
};
