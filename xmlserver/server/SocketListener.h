// The listener seam over the host's sockets of an XServer2: serverSocket for listening,
// clientSocket with its two streams for the client accepted last.
#pragma once

#include "JCriticalSection.h"
#include "Listener.h"
#include "SocketConnection.h"

class XServer2;

class SocketListener final : public Listener {
public:
    explicit SocketListener(XServer2& owner) : server(owner), client(owner) {}

    Opened open(int port) override;
    Accepted accept(Clock::time_point deadline) override;
    Connection& connection() override { return client; }
    void stopListening() override;
    void close() override;
    void release() override;

    Clock::time_point now() override { return Clock::now(); }
    void pause(std::chrono::milliseconds length) override;

private:
    XServer2& server;
    SocketConnection client;
    // Guards serverSocket, clientSocket and the streams while one thread assigns them and the
    // other may close them; never held across a blocking call.
    JCriticalSection socketLock;
};
