// The server's life, in one place: the host's thread starts and stops the server (startServer,
// close, reset); the server thread (run) listens, takes one client, has its request answered and
// listens again, until it is stopped. Every move of the server thread is one row here, and
// tests/xmlserver/server/ServerLifeRulesTest.cpp plays the same rows on scripted seams:
//
// clang-format off
//   phase     | event                                  | what happens                         | next      | serverState
//   ----------+----------------------------------------+--------------------------------------+-----------+------------
//   stopped   | start(port)                            | thread started, startPending true    | opening   | 0
//   stopped   | stop() (close)                         | nothing, no repaint                  | stopped   | 0
//   opening   | listener open                          | served connection closed,            | listening | 1
//             |                                        |   startPending false, repaint,       |           |
//             |                                        |   "try to connect"                   |           |
//   opening   | listener open, another port asked for  | that listener closed, opened again   | opening   | unchanged
//             |   meanwhile (a start taken over)       |   on the port asked for              |           |
//   opening   | listener open, a stop or a reset came  | listener and served connection       | ending    | unchanged
//             |   first                                |   closed, startPending false         |           |
//   opening   | listener failed                        | "got exception" and the reason,      | ending    | unchanged
//             |                                        |   served connection closed,          |           |
//             |                                        |   closeSockets(1), startPending false|           |
//   opening   | ... on a later pass, after an answered | the same, and the ending repaints    | ending    | 2, then 0
//             |   request                              |                                      |           |
//   listening | client accepted                        | listener stops listening,            | serving   | 2
//             |                                        |   "connected!", "connected",         |           |
//             |                                        |   clientSeen, repaint                |           |
//   listening | accept failed                          | 100 ms on the listener's clock, then | listening | 1
//             |                                        |   accept again                       |           |
//   listening | the host's accept threw                | closeSockets(3), repaint             | ending    | 0
//   listening | listener closed (a stop or a reset)    | "connected!", closeSockets(2),       | ending    | 0
//             |                                        |   repaint                            |           |
//   listening | start(port)                            | nothing: the thread serves on, on    | listening | 1
//             |                                        |   its port                           |           |
//   serving   | a stop came first                      | no request read; the connection is   | ending    | unchanged,
//             |                                        |   closed as the thread ends          |           |   then 0
//   serving   | request answered                       | connection kept until the next       | opening   | 2
//             |                                        |   listener is open                   |           |
//   serving   | request cut (peer, failure, reset), or | closeSockets(7) when the reply was   | opening   | 0
//             |   its reply not sent                   |   not sent, repaint                  |           |
//   serving   | request not answered (a host exception,| connection kept until the next       | opening   | 0
//             |   out of memory)                       |   listener is open, repaint          |           |
//   serving   | ... and meanwhile a stop               | connection closed, repaint           | ending    | 0
//   serving   | start(port)                            | nothing: the thread serves on        | serving   | 2
//   ending    | a start came while alive, no stop      |                                      | opening   | unchanged
//   ending    | otherwise                              | sockets closed, the thread returns;  | stopped   | 0
//             |                                        |   repaint unless it was 0            |           |
//   any other | stop() (close)                         | 0, the thread asked to end, its      | ending,   | 0
//             |                                        |   announcements released, the        |   then    |
//             |                                        |   sockets closed (which wakes accept |   stopped |
//             |                                        |   and recv), the thread joined, the  |           |
//             |                                        |   sockets let go, repaint            |           |
//   any       | reset()                                | 0, a wait for room in the host's     | ending or | 0
//             |                                        |   queue ended, the sockets closed;   |   opening |
//             |                                        |   waits for nothing                  |           |
// clang-format on
//
// The state follows what runs rather than what ran: an ending thread leaves 0, so that the face
// shows a stopped server and the next 1 on readInput starts it again, whatever the last
// connection left (2 after an answered request, 1 after a listener that broke). A reset while
// the listener opens ends the thread as one while it listens does; a reset while serving ends
// the request, and the thread listens again.
//
// One server thread per module. A start while a thread is alive starts nothing; if that thread
// is not listening at that moment it takes the start over, on the port asked for, instead of
// ending (a reset() while serving followed at once by a new start, say).
#include "ServerLife.h"

#include <cstdint>
#include <mutex>

#include "CloseReasons.h"
#include "JComponent.h"
#include "JException.h"
#include "JThread.h"
#include "RequestHandling.h"
#include "SocketListener.h"
#include "TlsListener.h"
#include "XServer2.h"

namespace {

using Phase = ServerLife::Phase;

// After an accept that failed while the server was still meant to listen.
constexpr std::chrono::milliseconds kAcceptRetry{100};
// startPending is true only while a new thread opens its first listener, so a start's wait
// for it is short; it is bounded all the same.
constexpr std::chrono::milliseconds kStartPendingBound{1000};

// A server that could not be started or could not listen says so, whatever debug holds, with
// the host's message ("listen" for a failed listen).
void reportFailedStart(const std::string& reason) {
    JComponent::debug(JString("got exception"));
    JComponent::debug(JString(reason));
}

// The module's serverThread, running the module's run().
class HostThread final : public ServerLife::Thread {
public:
    HostThread(JThread& thread, XServer2& body) : serverThread(thread), module(body) {}

    void start() override {
        serverThread = JThread(&module);
        serverThread.start();
        serverThread.setPriority(JThread::TNORM_PRIORITY + 1);
    }
    void join() override { serverThread.waitFor(); }
    bool alive() const override { return serverThread.isAlive(); }
    void setPriority(int priority) override { serverThread.setPriority(priority); }

private:
    JThread& serverThread;
    XServer2& module;
};

// The module's listener: its sockets, with TLS while the host gives a certificate.
std::unique_ptr<Listener> hostListener(XServer2& module) {
    return std::make_unique<TlsListener>(std::make_unique<SocketListener>(module),
                                         [&module](const std::string& line) { module.trace(line.c_str()); });
}

}  // namespace

ServerLife::ServerLife(XServer2& owner)
    : server(owner),
      ownListener(hostListener(owner)),
      ownThread(std::make_unique<HostThread>(owner.serverThread.own(), owner)),
      listener(*ownListener),
      thread(*ownThread) {}

ServerLife::ServerLife(XServer2& owner, Listener& seam, Thread& body)
    : server(owner), listener(seam), thread(body) {}

ServerLife::~ServerLife() = default;

ServerLife::Phase ServerLife::phase() const {
    std::lock_guard<std::mutex> guard(lock);
    return current;
}

bool ServerLife::stopAsked() const { return stopRequested || server.readInput == 0; }

void ServerLife::setServerState(std::uint8_t state) {
    std::lock_guard<std::mutex> guard(lock);
    server.serverState.own() = state;
}

void ServerLife::clearStartPending() {
    {
        std::lock_guard<std::mutex> guard(lock);
        server.startPending.own() = false;
    }
    startPendingCleared.notify_all();
}

// Closes the listener (unless the connection alone is finished), then the connection (unless
// the listener alone is being replaced).
void ServerLife::closeSockets(int reason) {
    if (reason != close_reason::kConnectionFinished) {
        listener.close();
    }
    if (reason != close_reason::kListenerReplaced) {
        listener.connection().close();
    }
}

// Reads off what the client sent beyond its request without waiting for more, so that the
// close does not turn into a reset over the reply, then closes the connection.
void ServerLife::closeServedConnection() {
    if (!servedConnectionOpen) {
        return;
    }
    servedConnectionOpen = false;
    if (clientStillSending) {
        listener.connection().readOffUntilEnd(readOffUntil);
    } else if (clientMaySendMore) {
        listener.connection().drain();
    }
    closeSockets(close_reason::kConnectionFinished);
}

void ServerLife::takeReadInput(int value) { server.readInput.own() = value; }

void ServerLife::takeClientSeen(bool seen) { server.clientSeen.own() = seen; }

void ServerLife::run() {
    while (step() != Phase::stopped) {
    }
}

ServerLife::Phase ServerLife::step() {
    Phase next = Phase::stopped;
    switch (phase()) {
        case Phase::stopped:
            return Phase::stopped;
        case Phase::opening:
            next = openListener() ? Phase::listening : Phase::ending;
            break;
        case Phase::listening:
            next = acceptClient() ? Phase::serving : Phase::ending;
            break;
        case Phase::serving:
            next = serveClient();
            break;
        case Phase::ending:
            return finish();  // it publishes its move itself
    }
    std::lock_guard<std::mutex> guard(lock);
    current = next;
    return next;
}

// opening: true when the new listener is open. It opens before the served connection closes,
// so a client that connects again as soon as it has its reply finds one.
bool ServerLife::openListener() {
    for (;;) {
        const int port = server.listenPort;
        const Listener::Opened opened = listener.open(port);
        if (!opened.ok) {
            reportFailedStart(opened.reason);
            closeServedConnection();
            closeSockets(close_reason::kListenerFailed);
            clearStartPending();
            return false;
        }
        std::unique_lock<std::mutex> guard(lock);
        if (stopAsked() || resetWhileOpening) {
            resetWhileOpening = false;
            guard.unlock();
            closeServedConnection();
            closeSockets(close_reason::kStoppedWhileListening);
            clearStartPending();
            return false;
        }
        if (port == server.listenPort) {
            // The phase moves with the state, so that a reset sees both or neither.
            current = Phase::listening;
            server.serverState.own() = server_state::kListening;
            startWhileAlive = false;  // listening: any start request is served
            break;
        }
        guard.unlock();
        closeSockets(close_reason::kListenerReplaced);
    }
    closeServedConnection();
    clearStartPending();  // the first listener is open: a waiting start may go on
    server.repaint();
    server.trace("try to connect");
    return true;
}

// listening: true when a client was accepted while no stop or reset came.
bool ServerLife::acceptClient() {
    Listener::Accepted result = Listener::Accepted::closed;
    while (server.serverState == server_state::kListening) {
        result = listener.accept(Listener::Clock::time_point::max());
        if (result == Listener::Accepted::connection) {
            listener.stopListening();  // no further client until the next listening phase
            break;
        }
        if (result != Listener::Accepted::failed || server.serverState != server_state::kListening) {
            break;
        }
        listener.pause(kAcceptRetry);
    }
    if (result == Listener::Accepted::broken) {
        // Nothing listens any more: the face must not show a listener, and the next 1 on
        // readInput starts the server again.
        setServerState(server_state::kStopped);
        closeSockets(close_reason::kListeningFailed);
        server.repaint();
        return false;
    }
    server.trace("connected!");
    bool serving = false;
    {
        std::lock_guard<std::mutex> guard(lock);
        serving = result == Listener::Accepted::connection && server.serverState == server_state::kListening;
        server.serverState.own() = serving ? server_state::kServing : server_state::kStopped;
        if (serving) {
            current = Phase::serving;
        }
    }
    if (!serving) {
        closeSockets(close_reason::kStoppedWhileListening);
        server.repaint();
        return false;
    }
    server.trace("connected");
    server.clientSeen.own() = true;
    server.repaint();
    return true;
}

// serving: reads the request and answers it. The connection stays open until the next
// listener is (see openListener), or until close() closes it when a stop came first.
Phase ServerLife::serveClient() {
    if (stopAsked()) {
        servedConnectionOpen = true;
        clientMaySendMore = true;
        clientStillSending = false;
        return Phase::ending;
    }
    const RequestOutcome outcome = serveRequest(server, listener.connection());
    servedConnectionOpen = true;
    clientMaySendMore = outcome.unreadMayWait;
    clientStillSending = outcome.stillSending && outcome.sent >= 0;
    readOffUntil = outcome.readOffUntil;
    const bool notSent = outcome.replied && outcome.sent == -1;
    if (notSent) {
        closeSockets(close_reason::kSendFailed);
    }
    if (!stopAsked()) {
        if (notSent || outcome.end != RequestEnd::complete) {
            setServerState(server_state::kStopped);  // until the listener is open again
            server.repaint();
        }
        return Phase::opening;
    }
    closeServedConnection();
    setServerState(server_state::kStopped);
    server.repaint();
    return Phase::ending;
}

// ending: a start that came while the thread was alive, and no stop, keep it going instead
// (back to opening). An ending thread leaves serverState 0, so that the face shows it stopped
// and the next readInput of 1 starts it again.
Phase ServerLife::finish() {
    bool wasShown = false;
    {
        std::lock_guard<std::mutex> guard(lock);
        const bool goOn = startWhileAlive && !stopRequested;
        startWhileAlive = false;
        if (goOn) {
            current = Phase::opening;
            return Phase::opening;
        }
        current = Phase::stopped;
        wasShown = server.serverState.own().exchange(server_state::kStopped) != server_state::kStopped;
        server.startPending.own() = false;
    }
    startPendingCleared.notify_all();
    // Nothing stays open or bound once the thread ends, whether or not close() comes.
    closeServedConnection();
    listener.close();
    if (wasShown) {
        server.repaint();
    }
    return Phase::stopped;
}

void ServerLife::start(int port) {
    {
        std::unique_lock<std::mutex> guard(lock);
        startPendingCleared.wait_for(guard, kStartPendingBound, [this] { return !server.startPending; });
    }
    std::lock_guard<JCriticalSection> serving(server.serverLock);
    {
        std::lock_guard<std::mutex> guard(lock);
        if (current != Phase::stopped) {
            // Not listening now, the running thread would otherwise be free to end (after a
            // reset, say): it takes this start over instead, on the port asked for now.
            if (server.serverState == server_state::kStopped) {
                startWhileAlive = true;
                server.listenPort.own() = port;
            }
            return;
        }
    }
    // A thread that has committed to ending is only closing up; it is joined before the new
    // one starts, so two threads never share the sockets.
    thread.join();
    listener.release();
    {
        std::lock_guard<std::mutex> guard(lock);
        server.listenPort.own() = port;
        stopRequested = false;
        resetWhileOpening = false;
        startWhileAlive = false;
        servedConnectionOpen = false;
        server.startPending.own() = true;
        current = Phase::opening;
    }
    try {
        thread.start();
    } catch (JException* e) {
        reportFailedStart(e->getMessage().str());
        delete e;
        {
            std::lock_guard<std::mutex> guard(lock);
            current = Phase::stopped;
        }
        clearStartPending();
    }
}

void ServerLife::stop() {
    std::lock_guard<JCriticalSection> serving(server.serverLock);
    {
        std::lock_guard<std::mutex> guard(lock);
        if (current == Phase::stopped && !thread.alive()) {
            return;
        }
        stopRequested = true;
        server.serverState.own() = server_state::kStopped;
    }
    thread.setPriority(JThread::TNORM_PRIORITY);
    // The thread may be waiting for room in the host's queue, which this thread would fill.
    server.releaseAnnouncements();
    closeSockets(close_reason::kServerStopping);
    thread.join();
    server.resumeAnnouncements();
    listener.release();
    server.repaint();
}

// The listener is closed too, since a blocked accept only returns when its socket is closed.
void ServerLife::reset() {
    {
        std::lock_guard<std::mutex> guard(lock);
        server.serverState.own() = server_state::kStopped;
        if (current == Phase::opening) {
            resetWhileOpening = true;
        }
    }
    server.releaseAnnouncements();  // a wait for room in the host's queue ends too
    closeSockets(close_reason::kServerReset);
    server.resumeAnnouncements();
}

// ---- The module's entries

void ServerLifeDeleter::operator()(ServerLife* life) const { delete life; }

std::unique_ptr<ServerLife, ServerLifeDeleter> server_life::make(XServer2& server) {
    return std::unique_ptr<ServerLife, ServerLifeDeleter>(new ServerLife(server));
}

void server_life::takeReadInput(XServer2& server, int value) { server.life->takeReadInput(value); }

void server_life::takeClientSeen(XServer2& server, bool seen) { server.life->takeClientSeen(seen); }

void XServer2::startServer(int newPort) { life->start(newPort); }

void XServer2::close() { life->stop(); }

void XServer2::reset() { life->reset(); }

void XServer2::run() { life->run(); }
