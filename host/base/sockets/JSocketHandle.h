// The descriptor shared by a socket and the streams made on it (private to base).
//
// Rule: close() from another thread only wakes the users of the descriptor (an accept or recv
// blocked on it returns at once); the number itself is freed by the creating thread's close()
// when no accept is running on it, or by the destructor, when the last socket object or stream
// sharing it has gone. A listener can also stop listening without closing: it stays bound and
// listens again when asked (see JServerSocket::stopListening).
#pragma once

#include <mutex>
#include <string>
#include <thread>

struct JSocketHandle {
    // A connection.
    explicit JSocketHandle(int descriptor);
    // A listener bound to port on address.
    JSocketHandle(int descriptor, unsigned short port, std::string address);
    JSocketHandle(const JSocketHandle&) = delete;
    JSocketHandle& operator=(const JSocketHandle&) = delete;
    ~JSocketHandle();

    // Wakes every blocked user; frees the descriptor at once when allowed (see above).
    void close();
    // A listener: stops taking clients (they are refused), keeps the port bound.
    void stopListening();
    // The descriptor, -1 once freed.
    int descriptor() const;
    bool isClosed() const;
    // The port and address a listener was bound to (0 and empty for a connection).
    unsigned short boundPort() const { return port; }
    const std::string& boundAddress() const { return address; }

    // An accept (or a listen) holds the descriptor between these two calls; false when closed.
    bool enterAccept(int& descriptor);
    void leaveAccept();

    const std::thread::id creator = std::this_thread::get_id();

private:
    void freeDescriptor();  // under lock

    mutable std::mutex lock;
    int fd;
    const bool listener;
    const unsigned short port = 0;  // listeners only
    const std::string address;      // listeners only
    bool closed = false;
    bool shutDownElsewhere = false;  // closed by another thread: shut down, freed later
    int accepting = 0;
};
