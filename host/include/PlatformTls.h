// TLS for the servers of modules (OpenSSL 3 on every platform): a certificate and its private
// key loaded once, and one session per connection that turns the bytes of the network into the
// bytes of the request and back. A session does no input or output of its own: its caller
// receives and sends on the socket (with its deadlines), so that TLS changes nothing of how a
// connection waits.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

class TlsCredentials {
public:
    // From PEM text: the certificate (the certificates of its chain may follow it) and its
    // private key. nullptr, with reason, when either cannot be read or they do not belong
    // together. The key's text is not kept, and no reason quotes it.
    static std::shared_ptr<const TlsCredentials> fromPem(const std::string& certificate,
                                                         const std::string& privateKey, std::string& reason);
    TlsCredentials(const TlsCredentials&) = delete;
    TlsCredentials& operator=(const TlsCredentials&) = delete;
    ~TlsCredentials();

    struct Parts;  // the library's objects, on each platform's side
    const Parts& parts() const { return *held; }

private:
    explicit TlsCredentials(std::unique_ptr<Parts> made);
    std::unique_ptr<Parts> held;
};

// One connection's TLS, on the server's side. One thread at a time.
class TlsSession {
public:
    explicit TlsSession(const TlsCredentials& credentials);
    TlsSession(const TlsSession&) = delete;
    TlsSession& operator=(const TlsSession&) = delete;
    ~TlsSession();

    // Bytes that came from the peer, taken whole.
    void takeReceived(const char* bytes, std::size_t length);

    enum class Handshake { goingOn, done, failed };
    // Moves the handshake on with what was received: done once it is over, goingOn while it
    // needs more from the peer (pendingOutput may hold what the peer waits for), failed for
    // good (pendingOutput may hold the alert that tells the peer why).
    Handshake handshake();

    // After the handshake: up to length bytes that the peer sent, decrypted; 0 when more must be
    // received first, kPeerClosed once the peer has ended its stream in order, -1 on failure.
    static constexpr int kPeerClosed = -2;
    int read(char* buffer, int length);

    // After the handshake: encrypts length bytes into pendingOutput. false on failure.
    bool write(const char* bytes, std::size_t length);
    // Ends this side's stream: the alert that says so goes into pendingOutput, after what was
    // written.
    void closeNotify();

    // What is to be sent to the peer, in this order; outputSent() once it went.
    std::string_view pendingOutput() const;
    void outputSent();

    // Why the last step failed, in the library's words, for a debug line.
    std::string failure() const;

    struct State;

private:
    std::unique_ptr<State> state;
};

}  // namespace platform
