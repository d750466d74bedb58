// The socket calls of the tests' own clients, with one meaning on Linux and on Windows
// (Winsock): a socket is an int, -1 when none; no call raises SIGPIPE.
#pragma once

#include <cstddef>

namespace testing_support {

// A TCP socket (IPv4), not inherited by child processes; -1 when none could be made.
int tcpSocket();
// Connects fd to 127.0.0.1:port; false when refused.
bool connectLoopback(int fd, int port);
// A new socket connected to address (an IPv4 or IPv6 literal) and port; -1 when refused.
int connectTo(const char* address, int port);
// The system's error number of the last failed socket call (errno, or WSAGetLastError), and
// the number for a refused connection.
int lastSocketError();
extern const int kConnectionRefused;
extern const int kConnectionReset;
// Listens on a bound fd; false when refused.
bool listenOn(int fd, int backlog);
// A new socket bound to 127.0.0.1:port and listening with backlog, with setReuseAddress when
// reuseAddress; -1 when it cannot be bound or cannot listen. The one listener of the tests and
// benchmarks that need a plain one.
int listeningSocket(int port, bool reuseAddress = true, int backlog = 1);
// Binds fd to 127.0.0.1:port (0: any free port); false when refused.
bool bindLoopback(int fd, int port);
// The port fd is bound to, 0 when none.
int localPort(int fd);
// The count sent or received, or -1 on failure (a reset included); 0 from recvBytes when the
// peer has closed.
long sendBytes(int fd, const char* bytes, std::size_t length);
long recvBytes(int fd, char* buffer, std::size_t length);
// 1 when fd has something to receive (or its end), 0 after timeoutMs, -1 on failure.
int waitReadable(int fd, int timeoutMs);
void shutdownSending(int fd);
void closeSocket(int fd);

void setNoDelay(int fd);
// The close sends a reset instead of the end of stream.
void setAbortiveClose(int fd);
void setReceiveTimeout(int fd, int milliseconds);
// The room of fd's send buffer (the system may double it).
void setSendBuffer(int fd, int bytes);
// Linux's SO_REUSEADDR (bind again while an earlier connection waits in TIME_WAIT); Windows
// needs none.
void setReuseAddress(int fd);

}  // namespace testing_support
