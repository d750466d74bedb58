// The host's TCP sockets and the streams on a connection.
//
// Closing: close() may be called from any thread. From another thread it wakes an accept or
// recv that is blocked on the socket (they fail at once) but frees the descriptor number only
// when no thread can still be using it: when the last socket object or stream sharing the
// connection is destroyed or assigned over. From the thread that made the socket, which no
// other thread is then using, it frees the number at once. A listener that is only to stop
// taking clients for a while says so with stopListening() instead (see JServerSocket).
//
// Connections from this machine (loopback peers) leave no TIME_WAIT behind on the server's
// side once closed: the port stays cheap to listen on however many clients it has served.
#pragma once

#include <memory>

#include "JObject.h"
#include "JString.h"

struct JSocketHandle;  // shared between a socket and the streams made on it

class JSocket : public JObject {
public:
    JSocket();
    JSocket(const JSocket& other);
    JSocket& operator=(const JSocket& other);
    ~JSocket() override;

    const char* className() const override { return "JSocket"; }
    JObject* clone() const override;

    // Shuts the socket down (see above). Closing a closed or never-opened socket does nothing.
    virtual void close();
    bool isOpen() const;
    // The platform descriptor, or -1 when none.
    int handle() const;

protected:
    friend class JServerSocket;
    friend class JReference;
    std::shared_ptr<JSocketHandle> socket;
};

// A listening TCP socket. The bind address is the host's setting (see setBindAddress).
//
// Two ways to stop: stopListening() keeps the port bound and refuses clients until the next
// listen() on the same object (a server that stops listening while it serves one client
// listens again without a new bind); close() lets the port go.
class JServerSocket : public JSocket {
public:
    JServerSocket() = default;
    // Makes a new socket, sets SO_REUSEADDR (Windows: SO_EXCLUSIVEADDRUSE, so that no other
    // socket can take the port meanwhile) and binds it to port. Throws JSocketException* for
    // port 0 and when the socket cannot be made or bound; the message names the call, the port
    // and the system's reason.
    explicit JServerSocket(unsigned short port);
    JServerSocket(const JServerSocket&) = default;
    JServerSocket& operator=(const JServerSocket&) = default;

    const char* className() const override { return "JServerSocket"; }
    JObject* clone() const override;

    // Starts listening, or listens again after stopListening(); false on failure (also on an
    // unbound or closed socket).
    bool listen(int backlog);
    // The thread that accepts on the socket, between two clients: clients are refused from now
    // on and the queue is dropped, but the port stays bound to this socket. Nothing happens on
    // an unbound or closed socket.
    void stopListening();
    // True when the socket is open and bound to port at the current bind address: listen()
    // can then serve that port again without a new socket.
    bool isBoundTo(unsigned short port) const;
    // Blocks until a client connects (true, the connection, in blocking mode, is in client) or
    // until the socket is closed or fails (false, client unchanged). (On Windows every socket of
    // the host is non-blocking underneath; the platform calls of PlatformSockets.h block for it.)
    bool accept(JSocket& client);
    // The port the socket is bound to, 0 when unbound.
    unsigned short localPort() const;

    // Address that new server sockets bind to: "127.0.0.1" unless the host sets another
    // (an IPv4 or IPv6 literal, "0.0.0.0" or "::" for every interface).
    static void setBindAddress(const char* address);
    static JString bindAddress();
};

// Base of the socket streams: holds the connection and converts to its platform handle.
class JReference : public JObject {
public:
    JReference() = default;
    explicit JReference(const JSocket& s) : socket(s.socket) {}
    // The socket's platform handle, -1 for an empty stream.
    operator int() const;

protected:
    std::shared_ptr<JSocketHandle> socket;
};

class JSocketInputStream : public JReference {
public:
    JSocketInputStream() = default;
    explicit JSocketInputStream(const JSocket& s) : JReference(s) {}
    const char* className() const override { return "JSocketInputStream"; }
    JObject* clone() const override { return new JSocketInputStream(*this); }
};

class JSocketOutputStream : public JReference {
public:
    JSocketOutputStream() = default;
    explicit JSocketOutputStream(const JSocket& s) : JReference(s) {}
    const char* className() const override { return "JSocketOutputStream"; }
    JObject* clone() const override { return new JSocketOutputStream(*this); }
};
