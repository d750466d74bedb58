// The server's sockets: a new listener for every listening phase, one accepted client at a
// time, and closing both from either thread. Used by the server's life only.
#pragma once

class XServer2;

namespace server_sockets {

// Server thread: a new listener on the low 16 bits of listenPort; the listenPort it was opened
// for. Throws JException*.
int openListener(XServer2& server);
// Server thread: true when a client was accepted into clientSocket (listener closed).
bool acceptClient(XServer2& server);
// Either thread: closes the listener (unless reason is a finished connection), then the
// connection (unless reason is a replaced listener); lets no exception out.
void closeSockets(XServer2& server, int reason);

}  // namespace server_sockets
