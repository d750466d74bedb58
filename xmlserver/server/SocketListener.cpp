// Listening, accepting and closing on the host's sockets. Between two clients the listener only
// stops listening: the next open on the same port listens again on the bound socket, which
// spares the kernel a new bind (and its walk over every connection still bound to the port).
#include "SocketListener.h"

#include <algorithm>
#include <mutex>

#include "JException.h"
#include "JSocket.h"
#include "JThread.h"
#include "PlatformSockets.h"
#include "XServer2.h"

namespace {

// One client at a time: while one is served nothing listens.
constexpr int kBacklog = 1;

}  // namespace

// Server thread. The listener is put in place only once it listens, under socketLock, since
// close() and reset() may be closing serverSocket from the host's thread meanwhile.
Listener::Opened SocketListener::open(int port) {
    const auto bits = static_cast<unsigned short>(port & 0xFFFF);
    try {
        JServerSocket listener;
        {
            std::lock_guard<JCriticalSection> guard(socketLock);
            listener = server.serverSocket.get();
        }
        if (!listener.isBoundTo(bits)) {
            listener = JServerSocket(bits);  // a first listener, another port, or after a close
        }
        if (!listener.listen(kBacklog)) {
            throw new JSocketException(JString("listen"));
        }
        std::lock_guard<JCriticalSection> guard(socketLock);
        server.serverSocket.own() = listener;
        return {true, {}};
    } catch (JException* e) {
        Opened failed{false, e->getMessage().str()};
        delete e;
        return failed;
    }
}

// Server thread. accept() blocks on a copy of the listener (the copy shares the socket, so a
// close of serverSocket from the host's thread wakes it) without holding socketLock. A host
// exception there closes the listener, and the life ends.
Listener::Accepted SocketListener::accept(Clock::time_point deadline) {
    JServerSocket listener;
    {
        std::lock_guard<JCriticalSection> guard(socketLock);
        listener = server.serverSocket.get();
    }
    if (!listener.isOpen()) {
        return Accepted::closed;
    }
    if (deadline != Clock::time_point::max()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (platform::waitReadable(listener.handle(), static_cast<int>(std::max<long long>(left, 0))) != 1) {
            return listener.isOpen() ? Accepted::failed : Accepted::closed;
        }
    }
    JSocket accepted;
    try {
        if (!listener.accept(accepted)) {
            return listener.isOpen() ? Accepted::failed : Accepted::closed;
        }
        std::lock_guard<JCriticalSection> guard(socketLock);
        server.clientSocket.own() = accepted;
        server.clientInput.own() = JSocketInputStream(server.clientSocket.get());
        server.clientOutput.own() = JSocketOutputStream(server.clientSocket.get());
        client.accepted();
    } catch (JException* e) {
        delete e;
        close();
        return Accepted::broken;
    }
    return Accepted::connection;
}

void SocketListener::stopListening() {
    std::lock_guard<JCriticalSection> guard(socketLock);
    server.serverSocket.own().stopListening();
}

// Either thread. From the host's thread this only shuts the socket down (the blocked accept
// returns); its descriptor goes with release().
void SocketListener::close() {
    std::lock_guard<JCriticalSection> guard(socketLock);
    server.serverSocket.own().close();
}

// Host thread, with no server thread alive: the last sharing objects go, and with them the
// descriptors of sockets that the host's thread closed.
void SocketListener::release() {
    std::lock_guard<JCriticalSection> guard(socketLock);
    server.clientOutput.own() = JSocketOutputStream();
    server.clientInput.own() = JSocketInputStream();
    server.clientSocket.own() = JSocket();
    server.serverSocket.own() = JServerSocket();
}

void SocketListener::pause(std::chrono::milliseconds length) {
    JThread::sleep(static_cast<unsigned long>(length.count()));
}
