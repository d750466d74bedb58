// What the Windows side of the sockets shares (private to base, Windows only): Winsock's start,
// error texts, bound listeners, and the wake events that let a close from another thread end a
// wait on a socket.
//
// Every socket the host makes is non-blocking; the platform calls wait themselves, on the
// socket's own readiness and on its wake event at once, so that a close from another thread
// ends every wait at once while the socket's number stays taken (and so cannot be given to a
// new socket under a waiting thread) until its last user lets it go.
#pragma once

#include <winsock2.h>

#include <string>

namespace winsock {

// The system's text for a Winsock or Windows error, with its number:
// "... (WSAGetLastError 10048)".
std::string reason(int error);

// The int the modules see for a socket, and back. Windows keeps socket handles within 32 bits
// (they are kernel handles), so the round trip is exact; fitsInt tells when it is not.
inline int toInt(SOCKET s) { return static_cast<int>(static_cast<INT_PTR>(s)); }
inline SOCKET toSocket(int handle) { return static_cast<SOCKET>(static_cast<INT_PTR>(handle)); }
inline bool fitsInt(SOCKET s) { return static_cast<SOCKET>(static_cast<INT_PTR>(toInt(s))) == s; }

// A new TCP socket bound to address:port with SO_EXCLUSIVEADDRUSE (no other socket may take the
// port while it is bound), non-blocking and not inherited by child processes: its handle, or
// -1 with failedCall naming the call that failed ("socket", "bind(ADDRESS)", ...) and error
// the reason. address must be an IPv4 or IPv6 literal.
int makeBoundSocket(const std::string& address, unsigned short port, std::string& failedCall, int& error);

// Non-blocking, not inherited: what every socket of the host is; false when refused.
bool prepare(SOCKET s);

// The wake events, one per socket from makeBoundSocket or accept until forget(): wake() sets it
// for good (a close from another thread), woken() tells whether it was set, and wakeEvent() is
// the event to wait on (null when the handle has none).
void addWake(int handle);
void wake(int handle);
bool woken(int handle);
HANDLE wakeEvent(int handle);
void forget(int handle);
// Waits (at most timeoutMs) until no thread waits in waitFor on handle any more; true when none
// does.
bool waitersGone(int handle, int timeoutMs);

// Waits until the socket is ready for events (FD_READ | FD_ACCEPT | FD_CLOSE, or FD_WRITE |
// FD_CLOSE), or its wake event is set, or timeoutMs passes (negative: no limit). 1 when ready
// or woken, 0 on time-out, -1 on failure (an invalid socket, or one the host did not make or
// has let go, included).
int waitFor(int handle, long events, int timeoutMs);

}  // namespace winsock
