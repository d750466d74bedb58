// TLS between the request rules and the wire: the handshake within the first receive's
// deadline, records received until they hold request bytes, the reply encrypted in chunks and
// sent with the close alert behind it.
#include "TlsConnection.h"

#include <algorithm>
#include <climits>

namespace {

// A TLS client's first record is a handshake record.
constexpr unsigned char kHandshakeRecord = 0x16;
// A reply is encrypted and sent this much at a time: memory for one chunk's records, not for
// a copy of a page.
constexpr std::size_t kPlainChunk = std::size_t{64} * 1024;

// What a plain-text HTTP request on a TLS port gets, so that a person who typed http:// sees
// why nothing else comes.
constexpr char kUseHttps[] =
    "HTTP/1.0 400 Bad Request\r\n"
    "Content-Type: text/plain\r\n"
    "Content-Length: 62\r\n"
    "Connection: close\r\n"
    "\r\n"
    "This server speaks only https: ask for https:// on this port.\n";
static_assert(sizeof "This server speaks only https: ask for https:// on this port.\n" - 1 == 62);

// A request line's method begins with a capital letter; a TLS client's first byte never is one.
bool looksLikePlainHttp(unsigned char first) { return first >= 'A' && first <= 'Z'; }

}  // namespace

TlsConnection::TlsConnection(Connection& plain, Trace lines) : wire(plain), trace(std::move(lines)) {}

void TlsConnection::begin(const platform::TlsCredentials& credentials) {
    session = std::make_unique<platform::TlsSession>(credentials);
    stage = Stage::handshake;
    firstBytes = true;
    peerEnded = false;
}

void TlsConnection::fail(const std::string& why) {
    if (stage != Stage::failed) {
        trace(why);
    }
    stage = Stage::failed;
}

// What the session has for the peer goes before anything else is awaited or sent.
bool TlsConnection::sendOutput(Clock::time_point deadline, bool promptly) {
    const std::string_view output = session->pendingOutput();
    if (output.empty()) {
        return true;
    }
    if (output.size() > static_cast<std::size_t>(INT_MAX)) {
        return false;
    }
    const int length = static_cast<int>(output.size());
    const int sent = promptly ? wire.sendPromptly(output.data(), length, deadline)
                              : wire.send(output.data(), length, deadline);
    session->outputSent();
    return sent == length;
}

// A client that speaks no TLS is told so when it speaks HTTP, after its request has been read
// off (a close over unread bytes would reset the reply away), and let go.
void TlsConnection::refuseNonTls(const char* bytes, int length, Clock::time_point deadline) {
    if (length <= 0 || !looksLikePlainHttp(static_cast<unsigned char>(bytes[0]))) {
        fail("not a TLS client: connection closed");
        return;
    }
    fail("a plain-text request on the TLS port: told to use https");
    wire.drain();
    if (wire.send(kUseHttps, static_cast<int>(sizeof kUseHttps - 1), deadline) >= 0) {
        wire.readOffUntilEnd(deadline);
    }
}

// One receive on the wire, its bytes handed to the session: the count, 0 for the peer's end
// before the handshake is over, -1 when the connection can carry nothing more.
int TlsConnection::receiveFromWire(Clock::time_point deadline) {
    if (!sendOutput(deadline, true)) {
        fail("TLS: the handshake's answer could not be sent");
        return -1;
    }
    const int n = wire.receive(wireBuffer.data(), static_cast<int>(wireBuffer.size()), deadline);
    if (n < 0) {
        return -1;  // the deadline passed or the wire failed: the rules say which
    }
    if (n == 0) {
        if (stage == Stage::handshake) {
            return 0;
        }
        fail("TLS: the client ended its stream without TLS's close: what came may be cut short");
        return -1;
    }
    if (firstBytes) {
        firstBytes = false;
        if (static_cast<unsigned char>(wireBuffer[0]) != kHandshakeRecord) {
            refuseNonTls(wireBuffer.data(), n, deadline);
            return -1;
        }
    }
    session->takeReceived(wireBuffer.data(), static_cast<std::size_t>(n));
    return n;
}

int TlsConnection::receive(char* buffer, int length, Clock::time_point deadline) {
    for (;;) {
        if (stage == Stage::failed || stage == Stage::ended || !session) {
            return -1;
        }
        if (peerEnded) {
            return 0;
        }
        if (stage == Stage::handshake) {
            const platform::TlsSession::Handshake step = session->handshake();
            if (step == platform::TlsSession::Handshake::failed) {
                const std::string why = session->failure();
                sendOutput(deadline, true);  // the alert that tells the client why, if any
                fail("TLS handshake failed: " + why);
                return -1;
            }
            if (step == platform::TlsSession::Handshake::goingOn) {
                const int n = receiveFromWire(deadline);
                if (n <= 0) {
                    return n;
                }
                continue;
            }
            stage = Stage::established;
        }
        const int n = session->read(buffer, length);
        if (n > 0) {
            return n;
        }
        if (n == platform::TlsSession::kPeerClosed) {
            peerEnded = true;
            return 0;
        }
        if (n < 0) {
            const std::string why = session->failure();
            sendOutput(deadline, true);
            fail("TLS: a record could not be read: " + why);
            return -1;
        }
        if (const int received = receiveFromWire(deadline); received <= 0) {
            return received;
        }
    }
}

int TlsConnection::sendGathered(std::string_view head, std::string_view body, Clock::time_point deadline) {
    if (stage != Stage::established) {
        if (stage == Stage::handshake) {
            trace("reply not sent: the client did not finish the TLS handshake in time");
        }
        return -1;
    }
    const std::size_t total = head.size() + body.size();
    if (total > static_cast<std::size_t>(INT_MAX)) {
        return -1;
    }
    // The head goes in the records of the body's first chunk, and the close alert in those of
    // its last, each chunk with one send.
    if (!session->write(head.data(), head.size())) {
        fail("TLS: the reply could not be encrypted: " + session->failure());
        return -1;
    }
    std::size_t at = 0;
    do {
        const std::size_t part = std::min(kPlainChunk, body.size() - at);
        if (!session->write(body.data() + at, part)) {
            fail("TLS: the reply could not be encrypted: " + session->failure());
            return -1;
        }
        at += part;
        if (at == body.size()) {
            session->closeNotify();
            stage = Stage::ended;
        }
        if (!sendOutput(deadline, false)) {
            stage = Stage::failed;
            return -1;
        }
    } while (at < body.size());
    return static_cast<int>(total);
}

int TlsConnection::send(const char* buffer, int length, Clock::time_point deadline) {
    if (length < 0) {
        return -1;
    }
    return sendGathered(std::string_view(buffer, static_cast<std::size_t>(length)), {}, deadline);
}

int TlsConnection::receiveWaiting(char* buffer, int length) {
    if (stage != Stage::established) {
        return 0;
    }
    int n = session->read(buffer, length);
    if (n == 0) {
        const int raw = wire.receiveWaiting(wireBuffer.data(), static_cast<int>(wireBuffer.size()));
        if (raw > 0) {
            session->takeReceived(wireBuffer.data(), static_cast<std::size_t>(raw));
            n = session->read(buffer, length);
        }
    }
    return std::max(n, 0);
}

// The close alert goes first when no reply carried it; then the wire ends its stream and
// reads off.
void TlsConnection::readOffUntilEnd(Clock::time_point until) {
    if (stage == Stage::established && !closedHere()) {
        session->closeNotify();
        stage = Stage::ended;
        if (!sendOutput(until, false)) {
            return;
        }
    }
    wire.readOffUntilEnd(until);
}
