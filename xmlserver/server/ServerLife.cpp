// The server's life, in one place: the host's thread starts and stops the server (startServer,
// close, reset); the server thread (run) listens, takes one client, has its request answered and
// listens again, until it is stopped. serverState, startPending, clientSeen and the thread's own
// life (threadActive, startWhileActive) are changed here and nowhere else.
//
// The server thread moves through four phases; run() makes every move:
//
//   phase     | what happens                              | next                | serverState
//   ----------+-------------------------------------------+---------------------+-------------
//   opening   | a new listener opens                      | listening           | 1 (0 if a stop
//             |   (then the last answered connection is   |                     |  or readInput 0
//             |   read off and closed)                    |                     |  came first)
//   opening   | a start taken over meanwhile asked for    | opening (again, on  | unchanged
//             |   another port                            |  the new port)      |
//   opening   | the listener cannot be opened             | ending              | unchanged
//   listening | a client is accepted, still 1             | serving             | 2
//   listening | close() or reset() set 0, or accept threw | ending              | 0 / unchanged
//   serving   | a stop or readInput 0 came first          | ending (close() is  | unchanged
//             |                                           |  closing the client)|
//   serving   | the request is read and answered          | opening             | 2 until then
//   serving   | ... and meanwhile a stop or readInput 0   | ending              | 0
//   ending    | a start request came while alive, no stop | opening             |
//   ending    | otherwise                                 | the thread returns  | 0
//
// One server thread per module. threadActive (under lifeLock) is true from the start until the
// thread commits to ending; a start request in that time starts nothing, and if the thread is
// not listening at that moment it takes the request over, on the port it asks for, instead of
// ending (a reset() while serving followed at once by a new start, say). Stopping is one fixed order:
// stopRequested, serverState 0, the sockets closed (which wakes accept and recv), the thread joined, the old
// socket objects dropped (so their descriptors go), the repaint.
//
// The thread asks for a repaint whenever serverState or clientSeen changes.
#include <cstdint>
#include <mutex>

#include "CloseReasons.h"
#include "JComponent.h"
#include "JException.h"
#include "RequestHandling.h"
#include "ServerSockets.h"
#include "SocketConnection.h"
#include "XServer2.h"

namespace {

using server_sockets::closeSockets;

// After an accept that failed while the server was still meant to listen (not a close).
constexpr unsigned long kAcceptRetryMs = 100;
// startPending is true only while a new thread opens its first listener, so startServer's
// wait for it is short; it is bounded all the same.
constexpr unsigned long kStartPendingPollMs = 5;
constexpr int kStartPendingPolls = 200;

enum class Phase { opening, listening, serving, ending };

// Either thread: a server that could not be started or could not listen says so, whatever
// debug holds, with the host's message ("listen" for a failed listen). Deletes e.
void reportFailedStart(JException* e) {
    JComponent::debug(JString("got exception"));
    JComponent::debug(e->getMessage());
    delete e;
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

bool stopAsked(const XServer2& server) { return server.stopRequested || server.readInput == 0; }

// The server thread's own view of its life between phases.
class ServerThread {
public:
    explicit ServerThread(XServer2& owner) : server(owner), connection(owner) {}

    // opening: true when the new listener is open. The listener opens before the answered
    // connection closes, so a client that connects again as soon as it has its reply finds one.
    bool openListener() {
        for (;;) {
            int port = 0;
            try {
                port = server_sockets::openListener(server);
            } catch (JException* e) {
                reportFailedStart(e);
                closeAnsweredConnection();
                closeSockets(server, close_reason::kListenerFailed);
                server.startPending = false;
                return false;
            }
            std::lock_guard<JCriticalSection> life(server.lifeLock);
            // A start request taken over while the listener opened may have asked for another
            // port: the listener opens again on that one.
            if (port == server.listenPort) {
                server.serverState = server_state::kListening;
                server.startWhileActive = false;  // listening: any start request is served
                break;
            }
            closeSockets(server, close_reason::kListenerReplaced);
        }
        closeAnsweredConnection();
        // Read after serverState is set: a readInput of 0 that the engine wrote while it still
        // saw serverState 0 (and so called no close()) is seen here.
        if (stopAsked(server)) {
            server.serverState = server_state::kStopped;
        }
        server.startPending = false;  // the first listener is open: a waiting startServer may go on
        server.repaint();
        server.trace("try to connect");
        return true;
    }

    // listening: true when a client was accepted and serverState went from 1 to 2, which it
    // does only if no close() or reset() has set 0 meanwhile.
    bool acceptClient() {
        bool accepted = false;
        try {
            while (server.serverState != server_state::kStopped && !server.stopRequested) {
                if (server_sockets::acceptClient(server)) {
                    accepted = true;
                    break;
                }
                if (server.serverState == server_state::kStopped || server.stopRequested) {
                    break;
                }
                JThread::sleep(kAcceptRetryMs);
            }
            server.trace("connected!");
        } catch (JException* e) {
            delete e;
            closeSockets(server, close_reason::kListeningFailed);
            server.repaint();
            return false;
        }
        std::uint8_t listening = server_state::kListening;
        if (!accepted || !server.serverState.compare_exchange_strong(listening, server_state::kServing)) {
            closeSockets(server, close_reason::kStoppedWhileListening);
            server.serverState = server_state::kStopped;
            server.repaint();
            return false;
        }
        server.trace("connected");
        server.clientSeen = true;
        server.repaint();
        return true;
    }

    // serving: reads the request and answers it. The connection stays open until the next
    // listener is (see openListener), or closes here when the reply could not be sent.
    void answerRequest() {
        const RequestOutcome outcome = serveRequest(server, connection);
        if (outcome.replied && outcome.sent == -1) {
            closeSockets(server, close_reason::kSendFailed);
        }
        answeredConnection = true;
        unreadMayWait = outcome.unreadMayWait;
    }

    // serving, then a stop: the answered connection goes now, and the server stops.
    void stopAfterAnswer() {
        closeAnsweredConnection();
        server.serverState = server_state::kStopped;
        server.repaint();
    }

    // A connection that close() is about to close; kept in case a start request takes over.
    void leaveConnection() {
        answeredConnection = true;
        unreadMayWait = true;
    }

    // ending: true when the thread is to return now. A start request that came while the thread
    // was alive, and no stop, keep it going instead (it goes back to listening). An ending
    // thread leaves serverState 0, so that the face shows it stopped and the next readInput of
    // 1 starts it again (a listener lost after a connection would otherwise leave 2 behind).
    bool commitToEnd() {
        bool wasShown = false;
        {
            std::lock_guard<JCriticalSection> guard(server.lifeLock);
            const bool restart = server.startWhileActive && !server.stopRequested;
            server.startWhileActive = false;
            if (restart) {
                return false;
            }
            server.threadActive = false;
            wasShown = server.serverState.exchange(server_state::kStopped) != server_state::kStopped;
        }
        if (wasShown) {
            server.repaint();
        }
        return true;
    }

private:
    // Reads off what the client sent beyond its request without waiting for more, so that the
    // close does not turn into a reset over the reply, then closes the connection. A request
    // that can have left nothing unread is not read off.
    void closeAnsweredConnection() {
        if (!answeredConnection) {
            return;
        }
        answeredConnection = false;
        if (unreadMayWait) {
            connection.drain();
        }
        closeSockets(server, close_reason::kConnectionFinished);
    }

    XServer2& server;
    SocketConnection connection;
    bool answeredConnection = false;  // clientSocket holds a connection that has been handled
    bool unreadMayWait = true;        // ... whose client may have sent more than was received
};

}  // namespace

// The server thread's body: every move between the phases of the table above.
void XServer2::run() {
    ServerThread thread(*this);
    Phase phase = Phase::opening;
    for (;;) {
        switch (phase) {
            case Phase::opening:
                phase = thread.openListener() ? Phase::listening : Phase::ending;
                break;
            case Phase::listening:
                phase = thread.acceptClient() ? Phase::serving : Phase::ending;
                break;
            case Phase::serving:
                if (stopAsked(*this)) {
                    thread.leaveConnection();
                    phase = Phase::ending;
                    break;
                }
                thread.answerRequest();
                if (!stopAsked(*this)) {
                    phase = Phase::opening;
                    break;
                }
                thread.stopAfterAnswer();
                phase = Phase::ending;
                break;
            case Phase::ending:
                if (thread.commitToEnd()) {
                    return;
                }
                phase = Phase::opening;
                break;
        }
    }
}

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
            // Not listening now, the running thread would otherwise be free to end (after a
            // reset, say): it takes this request over instead, on the port asked for now.
            if (serverState == server_state::kStopped) {
                startWhileActive = true;
                listenPort = newPort;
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
    if (serverState == server_state::kStopped && !serverThread.isAlive()) {
        return;
    }
    stopRequested = true;
    serverState = server_state::kStopped;
    serverThread.setPriority(JThread::TNORM_PRIORITY);
    closeSockets(*this, close_reason::kServerStopping);
    serverThread.waitFor();
    dropSockets(*this);
    repaint();
}

// Host thread; waits for nothing. The listener is closed too, since a blocked accept only
// returns when its socket is closed: a listening thread then ends, a serving one finds its
// connection gone and listens again.
void XServer2::reset() {
    serverState = server_state::kStopped;
    std::lock_guard<JCriticalSection> guard(socketLock);
    try {
        clientSocket.close();
        serverSocket.close();
    } catch (JException* e) {
        delete e;
    }
}
