// The reason codes that the server's callers pass to closeSockets, one per occasion.
#pragma once

namespace close_reason {

constexpr int kListenerFailed = 1;         // server thread: opening the listener raised
constexpr int kStoppedWhileListening = 2;  // server thread: close() or reset() while listening
constexpr int kListeningFailed = 3;        // server thread: the listening phase raised
// Server thread: a connection is finished. The next listener is already open by then, so only
// the connection is closed.
constexpr int kConnectionFinished = 4;
constexpr int kServerStopping = 5;  // close(): the server is being stopped
constexpr int kSendFailed = 7;      // request handling: the reply could not be sent
// Server thread: a start request asked for another port while the listener opened; only the
// listener is closed.
constexpr int kListenerReplaced = 8;
constexpr int kServerReset = 9;  // reset(): the connection is dropped, a listening thread ends

}  // namespace close_reason
