// Each accepted client of a listening phase with a certificate gets a TLS session of its own.
#include "TlsListener.h"

#include "JServerAdmission.h"

TlsListener::TlsListener(std::unique_ptr<Listener> plainListener, TlsConnection::Trace trace)
    : plain(std::move(plainListener)), tls(plain->connection(), std::move(trace)) {}

Listener::Opened TlsListener::open(int port) {
    credentials = JServerAdmission::tlsCredentials();
    return plain->open(port);
}

Listener::Accepted TlsListener::accept(Clock::time_point deadline) {
    const Accepted accepted = plain->accept(deadline);
    if (accepted == Accepted::connection) {
        clientCredentials = credentials;
        if (clientCredentials) {
            tls.begin(*clientCredentials);
        }
        clientOverTls = clientCredentials != nullptr;
    }
    return accepted;
}

// Both close the same socket, so a close from the host's thread meanwhile closes the client's,
// whichever of the two it finds.
Connection& TlsListener::connection() {
    if (clientOverTls) {
        return tls;
    }
    return plain->connection();
}
