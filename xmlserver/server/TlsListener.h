// The listener seam with TLS where the host asks for it: the plain listener accepts, and while
// the host has given a certificate, each client it accepts is spoken to through TLS.
#pragma once

#include <atomic>
#include <memory>

#include "Listener.h"
#include "PlatformTls.h"
#include "TlsConnection.h"

class TlsListener final : public Listener {
public:
    // plain: the listener on the host's sockets; trace: the debug lines of the connections.
    TlsListener(std::unique_ptr<Listener> plain, TlsConnection::Trace trace);

    // Takes the host's certificate as it is now (JServerAdmission): a listening phase speaks
    // TLS throughout, or not at all.
    Opened open(int port) override;
    Accepted accept(Clock::time_point deadline) override;
    // Either thread (a stop closes the connection from the host's).
    Connection& connection() override;
    void stopListening() override { plain->stopListening(); }
    void close() override { plain->close(); }
    void release() override { plain->release(); }

    Clock::time_point now() override { return plain->now(); }
    void pause(std::chrono::milliseconds length) override { plain->pause(length); }

private:
    std::unique_ptr<Listener> plain;
    TlsConnection tls;
    // Server thread: the certificate of this listening phase, null for plain TCP; and that of
    // the client accepted last, kept while its session lives (it is closed only once the next
    // listener is open).
    std::shared_ptr<const platform::TlsCredentials> credentials;
    std::shared_ptr<const platform::TlsCredentials> clientCredentials;
    std::atomic<bool> clientOverTls{false};
};
