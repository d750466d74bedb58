// The connection seam over the accepted client socket of an XServer2.
#pragma once

#include <atomic>

#include "Connection.h"

class XServer2;

class SocketConnection final : public Connection {
public:
    explicit SocketConnection(XServer2& owner) : server(owner) {}

    Clock::time_point now() override { return Clock::now(); }
    int receive(char* buffer, int length, Clock::time_point deadline) override;
    int send(const char* buffer, int length, Clock::time_point deadline) override;
    int sendGathered(std::string_view head, std::string_view body, Clock::time_point deadline) override;
    int sendPromptly(const char* buffer, int length, Clock::time_point deadline) override;
    int receiveWaiting(char* buffer, int length) override;
    void drain() override;
    void readOffUntilEnd(Clock::time_point until) override;
    int handle() const override;
    std::string peer() const override;
    void close() override;
    bool closedHere() const override { return closedOnThisSide; }

    // Server thread, under the listener's lock: a new client is in clientSocket.
    void accepted() { closedOnThisSide = false; }

private:
    XServer2& server;
    std::atomic<bool> closedOnThisSide{false};
};
