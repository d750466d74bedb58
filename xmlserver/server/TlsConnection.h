// The connection seam with TLS underneath: the request rules receive and send the request's
// and the reply's own bytes, and this connection receives and sends the TLS records that carry
// them on the plain connection it wraps, with the same deadlines. The handshake is made on the
// first receive, within that receive's deadline: a client that does not finish it in time
// gets no further than one that sends nothing.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "Connection.h"
#include "PlatformTls.h"

class TlsConnection final : public Connection {
public:
    using Trace = std::function<void(const std::string&)>;

    // wire: the connection to the client, which must outlive this one. trace: the debug lines.
    TlsConnection(Connection& wire, Trace trace);

    // Server thread: a new client is on the wire; its session is made with credentials, which
    // must outlive it.
    void begin(const platform::TlsCredentials& credentials);

    Clock::time_point now() override { return wire.now(); }
    // The handshake first, then the request's bytes. 0 when the peer ended its stream in order
    // (TLS's close alert, or a close before the handshake); a TCP end without that alert
    // after the handshake may cut the request short, and is a failure.
    int receive(char* buffer, int length, Clock::time_point deadline) override;
    // The reply, followed by TLS's close alert: the close follows every reply. -1 when the
    // handshake did not end, as nothing can be sent then.
    int send(const char* buffer, int length, Clock::time_point deadline) override;
    int sendGathered(std::string_view head, std::string_view body, Clock::time_point deadline) override;
    int receiveWaiting(char* buffer, int length) override;
    void drain() override { wire.drain(); }
    void readOffUntilEnd(Clock::time_point until) override;
    int handle() const override { return wire.handle(); }
    std::string peer() const override { return wire.peer(); }
    // Either thread: only the wire is touched, never the session.
    void close() override { wire.close(); }
    bool closedHere() const override { return wire.closedHere(); }

private:
    enum class Stage { handshake, established, ended, failed };

    int receiveFromWire(Clock::time_point deadline);
    bool sendOutput(Clock::time_point deadline, bool promptly);
    void fail(const std::string& why);
    void refuseNonTls(const char* bytes, int length, Clock::time_point deadline);

    Connection& wire;
    Trace trace;
    std::unique_ptr<platform::TlsSession> session;
    Stage stage = Stage::failed;
    bool firstBytes = true;
    bool peerEnded = false;
    // One TLS record with its overhead fits.
    std::array<char, std::size_t{17} * 1024> wireBuffer{};
};
