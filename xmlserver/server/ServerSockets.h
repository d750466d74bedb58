// The server's sockets: a listener for every listening phase (the host keeps the last one bound
// while a client is served, so on the same port it is the same socket listening again), one
// accepted client at a time, and closing both from either thread. Used by the server's life only.
#pragma once

class XServer2;

namespace server_sockets {

// Server thread: a listener on the low 16 bits of listenPort; the listenPort it was opened for.
// Throws JException*.
int openListener(XServer2& server);
// Server thread: true when a client was accepted into clientSocket (listener closed).
bool acceptClient(XServer2& server);
// Either thread: closes the listener (unless reason is a finished connection), then the
// connection (unless reason is a replaced listener); lets no exception out.
void closeSockets(XServer2& server, int reason);

}  // namespace server_sockets
