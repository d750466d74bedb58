// The server's life: the host's thread starts and stops it; the server thread listens,
// accepts one client, has its request handled, and listens again until it is stopped.
//
// One server thread per module. threadActive (under lifeLock) is true from the start until
// the thread commits to ending; a start request in that time starts nothing, and if the
// thread is not listening at that moment it takes the request over instead of ending (a
// reset() while listening followed at once by a new start, say). Stopping is one fixed
// order: stopRequested, serverState 0, the sockets closed (which wakes accept and recv), the
// thread joined, the old socket objects dropped (so their descriptors go), the repaint.
//
// The thread asks for a repaint whenever it changes the server state: on every listen, on
// every accepted client, and when it ends.
#include <cstdint>
#include <mutex>

#include "CloseReasons.h"
#include "JComponent.h"
#include "JException.h"
#include "PlatformSockets.h"
#include "XServer2.h"

namespace {

// After an accept that failed while the server was still meant to listen (not a close).
constexpr unsigned long kAcceptRetryMs = 100;
// startPending is true only while a new thread opens its first listener, so startServer's
// wait for it is short; it is bounded all the same.
constexpr unsigned long kStartPendingPollMs = 5;
constexpr int kStartPendingPolls = 200;
// What a finished connection's client sent beyond its request is read off before the close,
// so that the close does not turn into a reset over the reply; at most this much.
constexpr int kDrainChunk = 4096;
constexpr int kMaxDrainReads = 16;

// Either thread: a server that could not be started or could not listen says so, whatever
// debug holds, with the host's message ("listen" for a failed listen). Deletes e.
void reportFailedStart(JException* e) {
    JComponent::debug(JString("got exception"));
    JComponent::debug(e->getMessage());
    delete e;
}

// Server thread: true when the thread is to end now. A start request that came while the
// thread was alive, and no stop, keep it going instead (it goes back to listening).
bool commitToEnd(XServer2& server) {
    std::lock_guard<JCriticalSection> guard(server.lifeLock);
    const bool restart = server.startWhileActive && !server.stopRequested;
    server.startWhileActive = false;
    if (!restart) {
        server.threadActive = false;
    }
    return !restart;
}

// Server thread: reads off what is waiting on the finished connection without waiting for
// more, then closes the connection (the next listener is open already).
void closeFinishedConnection(XServer2& server) {
    const int handle = server.clientOutput;
    if (handle >= 0) {
        char scrap[kDrainChunk];
        for (int i = 0; i < kMaxDrainReads; ++i) {
            if (platform::recv(handle, scrap, kDrainChunk, platform::kDontWait) <= 0) {
                break;
            }
        }
    }
    server.closeSockets(close_reason::kConnectionFinished);
}

// Host thread, with no server thread alive: the last sharing objects go, and with them the
// descriptors of sockets that the host's thread closed (it could only shut them down).
void dropSockets(XServer2& server) {
    std::lock_guard<JCriticalSection> guard(server.socketLock);
    server.clientOutput = JSocketOutputStream();
    server.clientInput = JSocketInputStream();
    server.clientSocket = JSocket();
    server.serverSocket = JServerSocket();
}

}  // namespace

// Host thread. Returns at once after the start. startPending covers only the opening of the
// first listener (accept blocks until a client comes, so waiting for an accepted client would
// hold the host's thread for as long as no one connects).
void XServer2::startServer(int newPort) {
    for (int i = 0; startPending && i < kStartPendingPolls; ++i) {
        JThread::sleep(kStartPendingPollMs);
    }
    std::lock_guard<JCriticalSection> guard(serverLock);
    {
        std::lock_guard<JCriticalSection> life(lifeLock);
        if (threadActive) {
            // The running thread keeps its port. Not listening now, it would otherwise be free
            // to end (after a reset, say): it takes this request over instead.
            if (serverState == 0) {
                startWhileActive = true;
            }
            return;
        }
    }
    // A thread that has committed to ending is only closing up; it is joined before the new
    // one starts, so two threads never share the sockets.
    serverThread.waitFor();
    dropSockets(*this);

    listenPort = newPort;
    stopRequested = false;
    startPending = true;
    {
        std::lock_guard<JCriticalSection> life(lifeLock);
        threadActive = true;
        startWhileActive = false;
    }
    try {
        serverThread = JThread(this);
        serverThread.start();
        serverThread.setPriority(JThread::TNORM_PRIORITY + 1);
    } catch (JException* e) {
        reportFailedStart(e);
        startPending = false;
        std::lock_guard<JCriticalSection> life(lifeLock);
        threadActive = false;
    }
}

// Host thread. Ends the server thread whatever readInput holds and returns after it has ended.
// A stopped module (no state, no thread) is left alone and not repainted.
void XServer2::close() {
    std::lock_guard<JCriticalSection> guard(serverLock);
    if (serverState == 0 && !serverThread.isAlive()) {
        return;
    }
    stopRequested = true;
    serverState = 0;
    serverThread.setPriority(JThread::TNORM_PRIORITY);
    closeSockets(close_reason::kServerStopping);
    serverThread.waitFor();
    dropSockets(*this);
    repaint();
}

// Host thread; waits for nothing. The listener is closed too, since a blocked accept only
// returns when its socket is closed: a listening thread then ends, a serving one finds its
// connection gone and listens again.
void XServer2::reset() {
    serverState = 0;
    std::lock_guard<JCriticalSection> guard(socketLock);
    try {
        clientSocket.close();
        serverSocket.close();
    } catch (JException* e) {
        delete e;
    }
}

// The server thread's body.
void XServer2::run() {
    bool connectionToClose = false;  // clientSocket holds a connection that has been handled
    for (;;) {
        try {
            openListener();
        } catch (JException* e) {
            reportFailedStart(e);
            // A finished connection goes as every other does, read off before it closes.
            if (connectionToClose) {
                closeFinishedConnection(*this);
                connectionToClose = false;
            }
            closeSockets(close_reason::kListenerFailed);
            startPending = false;
            if (commitToEnd(*this)) {
                return;
            }
            continue;
        }
        // The new listener is open before the finished connection closes, so a client that
        // connects again as soon as it has its reply finds one.
        if (connectionToClose) {
            closeFinishedConnection(*this);
            connectionToClose = false;
        }

        {
            std::lock_guard<JCriticalSection> life(lifeLock);
            serverState = 1;
            startWhileActive = false;  // listening: any start request is served
        }
        // Read after serverState is set: a readInput of 0 that the engine wrote while it still
        // saw serverState 0 (and so called no close()) is seen here.
        if (stopRequested || readInput == 0) {
            serverState = 0;
        }
        startPending = false;  // the first listener is open: a waiting startServer may go on
        repaint();
        trace("try to connect");

        bool accepted = false;
        try {
            while (serverState != 0 && !stopRequested) {
                if (acceptClient()) {
                    accepted = true;
                    break;
                }
                if (serverState == 0 || stopRequested) {
                    break;
                }
                JThread::sleep(kAcceptRetryMs);
            }
            trace("connected!");
        } catch (JException* e) {
            delete e;
            closeSockets(close_reason::kListeningFailed);
            repaint();
            if (commitToEnd(*this)) {
                return;
            }
            continue;
        }

        // 1 becomes 2 only if no close() or reset() has set 0 meanwhile.
        std::uint8_t listening = 1;
        if (!accepted || !serverState.compare_exchange_strong(listening, 2)) {
            closeSockets(close_reason::kStoppedWhileListening);
            serverState = 0;
            repaint();
            if (commitToEnd(*this)) {
                return;
            }
            continue;
        }
        trace("connected");
        clientSeen = true;
        repaint();

        if (readInput == 0 || stopRequested) {
            // The connection is left to close(), which is on its way.
            if (commitToEnd(*this)) {
                return;
            }
            connectionToClose = true;
            continue;
        }

        // Answered (0), or not (-1: the send failed, which closed the connection, or the
        // request was never complete, or a host exception ended it): either way the thread
        // listens again while it is meant to run, and any connection still open is closed
        // once the next listener is open.
        (void)handleRequest();
        if (readInput != 0 && !stopRequested) {
            connectionToClose = true;
            continue;
        }
        closeFinishedConnection(*this);
        serverState = 0;
        repaint();
        if (commitToEnd(*this)) {
            return;
        }
    }
}
