// The machine's TCP sockets as the kernel lists them.
#pragma once

namespace server_bench {

// Sockets in TIME_WAIT whose local port is port (IPv4 and IPv6).
int timeWaitCount(int port);

}  // namespace server_bench
