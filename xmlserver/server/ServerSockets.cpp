// The server's sockets: a listener for every listening phase (the host keeps the last one bound
// while a client is served, so on the same port it is the same socket listening again), one
// accepted client at a time, and closing both from either thread.
#include "ServerSockets.h"

#include <mutex>

#include "CloseReasons.h"
#include "JException.h"
#include "XServer2.h"

namespace {

// One client at a time: while one is served nothing listens.
constexpr int kBacklog = 1;

}  // namespace

namespace server_sockets {

// Server thread. The new listener is put in place only once it listens, under socketLock,
// since close() and reset() may be closing serverSocket from the host's thread meanwhile.
int openListener(XServer2& server) {
    const int port = server.listenPort;
    JServerSocket listener(static_cast<unsigned short>(port & 0xFFFF));
    if (!listener.listen(kBacklog)) {
        throw new JSocketException(JString("listen"));
    }
    std::lock_guard<JCriticalSection> guard(server.socketLock);
    server.serverSocket = listener;
    return port;
}

// Server thread. accept() blocks on a copy of the listener (the copy shares the socket, so a
// close of serverSocket from the host's thread wakes it) without holding socketLock.
bool acceptClient(XServer2& server) {
    JServerSocket listener;
    {
        std::lock_guard<JCriticalSection> guard(server.socketLock);
        listener = server.serverSocket;
    }
    JSocket client;
    if (!listener.accept(client)) {
        return false;
    }
    std::lock_guard<JCriticalSection> guard(server.socketLock);
    server.serverSocket.close();  // no further client until the next listening phase
    server.clientSocket = client;
    server.clientInput = JSocketInputStream(server.clientSocket);
    server.clientOutput = JSocketOutputStream(server.clientSocket);
    return true;
}

// Either thread. A close from the host's thread only shuts the sockets down (the blocked
// accept or recv returns); their descriptors go when the server thread has ended and close()
// drops the objects.
void closeSockets(XServer2& server, int reason) {
    std::lock_guard<JCriticalSection> guard(server.socketLock);
    try {
        if (reason != close_reason::kConnectionFinished) {
            server.serverSocket.close();
        }
        if (reason != close_reason::kListenerReplaced) {
            server.clientSocket.close();
        }
    } catch (JException* e) {
        delete e;
    }
}

}  // namespace server_sockets
