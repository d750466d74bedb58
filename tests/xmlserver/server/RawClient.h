// A plain TCP client on loopback for the server tests: raw bytes in pieces, with pauses, and
// the reply read until the server closes. Every call is bounded in time.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace server_test {

struct Piece {
    std::string bytes;
    int pauseBeforeMs = 0;
};

struct Exchange {
    bool connected = false;
    std::string reply;
    bool reset = false;     // the connection ended with a reset instead of a close
    bool timedOut = false;  // the server neither closed nor reset within the limit
};

// A connected socket (TCP_NODELAY), retrying while the port refuses; -1 after the timeout.
int connectClient(int port, std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));
// Reads until the peer closes or resets, or the limit passes.
Exchange readToEnd(int fd, std::chrono::milliseconds limit);
// Connects, sends the pieces, shuts its sending side down when asked, reads the reply, closes.
Exchange exchange(int port, const std::vector<Piece>& pieces, bool shutdownAfter = false,
                  std::chrono::milliseconds limit = std::chrono::milliseconds(10000));
// One request in one piece.
inline Exchange request(int port, const std::string& text) { return exchange(port, {{text, 0}}); }
// Sends prefix and then one byte every gapMs until the server ends the connection (or
// maxBytes were sent); the reply holds whatever the server sent meanwhile.
Exchange trickle(int port, const std::string& prefix, int gapMs, int maxBytes);

}  // namespace server_test
