// The host's TCP sockets and the streams on a connection.
//
// Closing: close() may be called from any thread. From another thread it wakes an accept or
// recv that is blocked on the socket (they fail at once) but frees the descriptor number only
// when no thread can still be using it: when the last socket object or stream sharing the
// connection is destroyed or assigned over. From the thread that made the socket, which no
// other thread is then using, it frees the number at once; a listener is kept bound instead,
// for that thread's next listener (see JServerSocket).
//
// Connections from this machine (loopback peers) leave no TIME_WAIT behind on the server's
// side once closed: the port stays cheap to listen on however many clients it has served.
#pragma once

#include <memory>
#include <string>
#include <vector>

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
// A listener closed by the thread that made it stops listening (clients are refused) but stays
// bound, and that thread's next JServerSocket on the same port and address is the same socket:
// a server that stops listening while it serves one client listens again without a new bind.
// A close from another thread, the last copy of the closed object going, or that thread asking
// for another port or address lets the port go.
class JServerSocket : public JSocket {
public:
    JServerSocket() = default;
    // Makes the socket, sets SO_REUSEADDR and binds it to port, or takes over the bound socket
    // this thread closed last (see above). Throws JSocketException* for port 0 and when the
    // socket cannot be made or bound; the message names the call, the port and the system's
    // reason.
    explicit JServerSocket(unsigned short port);
    JServerSocket(const JServerSocket&) = default;
    JServerSocket& operator=(const JServerSocket&) = default;

    const char* className() const override { return "JServerSocket"; }
    JObject* clone() const override;

    // Starts listening; false on failure (also on an unbound socket).
    bool listen(int backlog);
    // Blocks until a client connects (true, the connection, in blocking mode, is in client) or
    // until the socket is closed or fails (false, client unchanged).
    bool accept(JSocket& client);
    // The port the socket is bound to, 0 when unbound.
    unsigned short localPort() const;

    // Address that new server sockets bind to: "127.0.0.1" unless the host sets another
    // (an IPv4 or IPv6 literal, "0.0.0.0" or "::" for every interface).
    static void setBindAddress(const char* address);
    static JString bindAddress();

    // Names and origins that browsers' requests to the modules' web servers may carry beyond
    // the local ones (host names such as "studio.lan", origins such as "http://studio.lan:3000");
    // none unless the host sets them. Each call replaces the whole list.
    static void setAllowedHosts(std::vector<std::string> names);
    static std::vector<std::string> allowedHosts();
    static void setAllowedOrigins(std::vector<std::string> origins);
    static std::vector<std::string> allowedOrigins();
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
