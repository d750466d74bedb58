// The descriptor shared by a socket and the streams made on it (private to base).
//
// Rule: shutDown() may come from any thread and only wakes the users of the descriptor; the
// number itself is freed by the creating thread's close() when no accept is running on it, or
// by the destructor, when the last socket object or stream sharing it has gone.
#pragma once

#include <mutex>
#include <thread>

struct JSocketHandle {
    JSocketHandle(int descriptor, int wakeDescriptor);
    JSocketHandle(const JSocketHandle&) = delete;
    JSocketHandle& operator=(const JSocketHandle&) = delete;
    ~JSocketHandle();

    // Wakes every blocked user; frees the number at once when allowed (see above).
    void close();
    // The descriptor, -1 once freed.
    int descriptor() const;
    bool isClosed() const;

    // An accept holds the descriptor between these two calls; false when already closed.
    bool enterAccept(int& descriptor, int& wake);
    void leaveAccept();

    const std::thread::id creator = std::this_thread::get_id();

private:
    void freeDescriptor();  // under lock

    mutable std::mutex lock;
    int fd;
    int wakeFd;  // an eventfd that close() signals, -1 for connections
    bool closed = false;
    int accepting = 0;
};
