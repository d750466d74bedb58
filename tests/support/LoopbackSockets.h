// Plain TCP sockets on the loopback address, written once for every test and benchmark that
// needs one of its own: a free port, a client connection, a listener, a bind check, and the
// count of connections a port left in TIME_WAIT.
#pragma once

#include <string>

namespace testing_support {

// A TCP port on 127.0.0.1 that was free a moment ago; 0 when none could be had.
int freePort();

// A blocking, close-on-exec connection to address:port (an IPv4 or IPv6 literal); -1 when it
// is refused or fails.
int connectTo(int port, const std::string& address = "127.0.0.1");

// A close-on-exec socket bound to 127.0.0.1:port and listening with backlog, with SO_REUSEADDR
// when reuseAddress; -1 when it cannot be bound or cannot listen.
int listenOn(int port, bool reuseAddress = true, int backlog = 1);

// Whether a plain bind (no SO_REUSEADDR) of 127.0.0.1:port succeeds: it fails while any socket
// holds the port, listening or not.
bool portIsFree(int port);

// The TCP sockets of this machine (IPv4 and IPv6) in TIME_WAIT whose local port is port, read
// from /proc/net/tcp and /proc/net/tcp6.
int timeWaitCount(int port);

}  // namespace testing_support
