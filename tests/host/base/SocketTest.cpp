// Sockets: a close from another thread wakes accept and recv, listeners reopen on the same
// port at once (or listen again on the bound socket after stopping), loopback connections leave no
// TIME_WAIT, failures say what failed, and a closed peer never raises SIGPIPE.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#endif

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "ClientSockets.h"
#include "JException.h"
#include "JSocket.h"
#include "PlatformSockets.h"
#include "TestSupport.h"

namespace {

using namespace std::chrono_literals;
using testing_support::closeSocket;
using testing_support::freePort;
using testing_support::timeWaitCount;

// Longest a woken call may take; far above what it needs, far below a hang.
constexpr auto kPrompt = 2s;

// A plain client connection to 127.0.0.1:port, -1 on failure.
int connectTo(int port) { return testing_support::connectTo("127.0.0.1", port); }

// A client connection to address:port (IPv4 or IPv6 literal), -1 on failure.
int connectTo(const std::string& address, int port) {
    return testing_support::connectTo(address.c_str(), port);
}

#ifndef _WIN32
// The socket's identity: its inode, which a new socket on the same descriptor number lacks.
ino_t socketInode(int fd) {
    struct stat status {};
    return fstat(fd, &status) == 0 ? status.st_ino : 0;
}
#endif

// Whether a plain bind (no SO_REUSEADDR) of 127.0.0.1:port succeeds: it fails while any socket
// holds the port, listening or not.
bool portIsFree(int port) {
    const int fd = testing_support::tcpSocket();
    const bool bound = testing_support::bindLoopback(fd, port);
    closeSocket(fd);
    return bound;
}

std::string messageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (JException* e) {
        EXPECT_NE(dynamic_cast<JSocketException*>(e), nullptr);
        std::string text = e->getMessage().str();
        delete e;
        return text;
    }
    return "(nothing thrown)";
}

// Closing from another thread wakes a blocked accept, whichever thread made the listener.
TEST(ServerSocket, CloseFromAnotherThreadWakesAcceptAtOnce) {
    for (bool madeByAcceptingThread : {true, false}) {
        SCOPED_TRACE(madeByAcceptingThread ? "made by the accepting thread" : "made by the closer");
        const int port = freePort();
        JServerSocket listener;
        std::promise<void> listening;
        std::promise<bool> accepted;
        if (!madeByAcceptingThread) {
            listener = JServerSocket(static_cast<unsigned short>(port));
            ASSERT_TRUE(listener.listen(1));
        }
        std::thread server([&] {
            if (madeByAcceptingThread) {
                listener = JServerSocket(static_cast<unsigned short>(port));
                listener.listen(1);
            }
            listening.set_value();
            JSocket client;
            accepted.set_value(listener.accept(client));
            listener.close();
        });
        listening.get_future().wait();
        std::this_thread::sleep_for(50ms);  // let accept block
        auto result = accepted.get_future();
        EXPECT_EQ(result.wait_for(0ms), std::future_status::timeout);
        listener.close();
        bool woke = result.wait_for(kPrompt) == std::future_status::ready;
        EXPECT_TRUE(woke);
        if (!woke) {
            closeSocket(connectTo(port));  // unblock it so the test ends
        } else {
            EXPECT_FALSE(result.get());
        }
        server.join();

        JSocket client;
        EXPECT_FALSE(listener.accept(client));  // closed: false at once
        EXPECT_FALSE(listener.listen(1));
    }
}

// The server thread accepts and receives; the host's thread closes the shared connection.
TEST(ServerSocket, CloseFromAnotherThreadWakesRecvAndKeepsTheNumber) {
    const int port = freePort();
    JSocket connection;
    std::promise<void> connected;
    std::promise<int> received;
    int handleAfterWake = -2, handleAfterOwnClose = -2;
    std::thread server([&] {
        JServerSocket listener(static_cast<unsigned short>(port));
        listener.listen(1);
        listener.accept(connection);
        listener.close();
        int handle = JSocketOutputStream(connection);
#ifndef _WIN32
        EXPECT_EQ(fcntl(handle, F_GETFL) & O_NONBLOCK, 0);
        EXPECT_NE(fcntl(handle, F_GETFD) & FD_CLOEXEC, 0);
#else
        testing_support::skipRow("the connection blocks",
                                 "Windows sockets of the host do not block; the platform calls wait");
#endif
        connected.set_value();
        char buffer[16];
        received.set_value(platform::recv(handle, buffer, sizeof buffer, 0));
        handleAfterWake = connection.handle();  // not freed: this thread may still use it
        connection.close();
        handleAfterOwnClose = connection.handle();
    });
    int peer = -1;
    for (int attempt = 0; attempt < 100 && peer < 0; ++attempt) {
        peer = connectTo(port);
        if (peer < 0) {
            std::this_thread::sleep_for(10ms);
        }
    }
    ASSERT_GE(peer, 0);
    connected.get_future().wait();
    std::this_thread::sleep_for(50ms);  // let recv block
    auto result = received.get_future();
    connection.close();
    bool woke = result.wait_for(kPrompt) == std::future_status::ready;
    EXPECT_TRUE(woke);
    if (!woke) {
        (void)testing_support::sendBytes(peer, "x", 1);
    } else {
        EXPECT_LE(result.get(), 0);
    }
    server.join();
    closeSocket(peer);
    EXPECT_GE(handleAfterWake, 0);
    EXPECT_EQ(handleAfterOwnClose, -1);
    EXPECT_FALSE(connection.isOpen());
}

// The server closes first, so its side of each connection waits in TIME_WAIT while the next
// listener binds the same port.
TEST(ServerSocket, ListensAgainOnThePortRightAfterAServedConnection) {
    const int port = freePort();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        JServerSocket listener;
        EXPECT_EQ(messageOf([&] { listener = JServerSocket(static_cast<unsigned short>(port)); }),
                  "(nothing thrown)");
        ASSERT_TRUE(listener.listen(1));
        EXPECT_EQ(listener.localPort(), port);
        std::thread client([&] {
            int fd = connectTo(port);
            char buffer[8];
            while (fd >= 0 && testing_support::recvBytes(fd, buffer, sizeof buffer) > 0) {
            }
            closeSocket(fd);
        });
        JSocket connection;
        ASSERT_TRUE(listener.accept(connection));
        listener.close();
        EXPECT_EQ(platform::send(connection.handle(), "hi", 2, 0), 2);
        connection.close();
        client.join();
    }
}

// The one-client server's cycle: accept, stop listening (clients are refused while one is
// served), listen again on the same bound socket.
TEST(KeptListener, AStoppedListenerListensAgainOnTheBoundSocket) {
    const int port = freePort();
    JServerSocket listener(static_cast<unsigned short>(port));
    ASSERT_TRUE(listener.listen(1));
#ifndef _WIN32
    const ino_t first = socketInode(listener.handle());
#endif
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        int peer = connectTo(port);
        ASSERT_GE(peer, 0);
        JSocket connection;
        ASSERT_TRUE(listener.accept(connection));
        listener.stopListening();

        EXPECT_EQ(connectTo(port), -1);
        EXPECT_EQ(testing_support::lastSocketError(), testing_support::kConnectionRefused);
        EXPECT_FALSE(portIsFree(port));  // kept bound while the client is served
        EXPECT_TRUE(listener.isBoundTo(static_cast<unsigned short>(port)));
        EXPECT_FALSE(listener.isBoundTo(static_cast<unsigned short>(port + 1)));

        ASSERT_TRUE(listener.listen(1));
#ifndef _WIN32
        EXPECT_EQ(socketInode(listener.handle()), first);
#else
        // Windows cannot stop a socket listening: the port passes to a new bound socket.
        testing_support::skipRow("the same socket listens again",
                                 "Windows listens again on a new bound socket");
#endif
        EXPECT_EQ(listener.localPort(), port);
        connection.close();
        closeSocket(peer);
    }
}

// Each way a listener that stopped listening can end lets the port go.
TEST(KeptListener, LetsThePortGo) {
    struct Case {
        const char* name;
        std::function<void(JServerSocket&, unsigned short)> end;
    };
    const Case cases[] = {
        {"closed from another thread (a stop), then the object goes",
         [](JServerSocket& kept, unsigned short port) {
             std::thread([&] { kept.close(); }).join();
             EXPECT_FALSE(kept.isBoundTo(port));  // no longer to be listened on again
             kept = JServerSocket();
         }},
        {"closed by its own thread", [](JServerSocket& kept, unsigned short) { kept.close(); }},
        {"the object goes", [](JServerSocket& kept, unsigned short) { kept = JServerSocket(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int port = freePort();
        JServerSocket listener(static_cast<unsigned short>(port));
        ASSERT_TRUE(listener.listen(1));
        listener.stopListening();
        ASSERT_FALSE(portIsFree(port));
        c.end(listener, static_cast<unsigned short>(port));
        EXPECT_TRUE(portIsFree(port));

        // and the next listener on the port is a new socket that works
        JServerSocket next(static_cast<unsigned short>(port));
        ASSERT_TRUE(next.listen(1));
        int peer = connectTo(port);
        JSocket connection;
        EXPECT_TRUE(next.accept(connection));
        closeSocket(peer);
    }
}

// The server closes first and sends its reply with the close: every client reads the whole
// reply and an orderly end of stream, and the port keeps no TIME_WAIT socket.
// The server's side of a loopback connection never waits in TIME_WAIT, whether the client
// reads to the end of stream before it closes or shuts its sending side down first. (A client
// that closes before the end of stream has come crosses the server's end of stream with its
// own, and TCP then leaves both sides in TIME_WAIT: bench/server counts those.) Only the
// test's own connections are counted, by both ends, so other programs' sockets on a busy
// machine do not count.
TEST(ServerSocket, LoopbackConnectionsCloseWithoutTimeWait) {
    constexpr int kConnections = 50;
    const std::string reply = "the whole reply";
    struct Case {
        const char* bindAddress;
        const char* clientAddress;
        bool clientShutsDownFirst;
    };
    for (const Case c : {Case{"127.0.0.1", "127.0.0.1", false}, Case{"::1", "::1", false},
                         Case{"::", "127.0.0.1", false}, Case{"127.0.0.1", "127.0.0.1", true}}) {
        SCOPED_TRACE(std::string(c.bindAddress) +
                     (c.clientShutsDownFirst ? ", client shuts down first" : ""));
        JServerSocket::setBindAddress(c.bindAddress);
        const int port = freePort();
        int whole = 0, errors = 0;
        std::vector<int> clientPorts;
        std::thread clients([&] {
            for (int i = 0; i < kConnections; ++i) {
                int fd = -1;
                for (int attempt = 0; attempt < 200 && fd < 0; ++attempt) {
                    fd = connectTo(c.clientAddress, port);
                    if (fd < 0) {
                        std::this_thread::sleep_for(1ms);
                    }
                }
                if (fd < 0 || testing_support::sendBytes(fd, "GET\r\n\r\n", 7) != 7) {
                    ++errors;
                    closeSocket(fd);
                    continue;
                }
                clientPorts.push_back(testing_support::localPort(fd));
                if (c.clientShutsDownFirst) {
                    testing_support::shutdownSending(fd);
                }
                std::string got;
                char buffer[8];
                long n = 0;
                while ((n = testing_support::recvBytes(fd, buffer, sizeof buffer)) > 0) {
                    got.append(buffer, static_cast<size_t>(n));
                }
                if (n < 0) {
                    ++errors;  // a reset
                }
                if (got == reply) {
                    ++whole;
                }
                closeSocket(fd);
            }
        });
        for (int i = 0; i < kConnections; ++i) {
            JServerSocket listener(static_cast<unsigned short>(port));
            ASSERT_TRUE(listener.listen(1));
            JSocket connection;
            ASSERT_TRUE(listener.accept(connection));
            listener.close();
            char request[16];
            EXPECT_EQ(platform::recv(connection.handle(), request, sizeof request, 0), 7);
            EXPECT_EQ(platform::send(connection.handle(), reply.data(), static_cast<int>(reply.size()),
                                     platform::kMoreFollows),
                      static_cast<int>(reply.size()));
            if (c.clientShutsDownFirst) {
                // The client's end of stream is here before the close, however busy the machine:
                // an end of stream still on its way would cross the server's, which leaves both
                // sides in TIME_WAIT (the bench's case, above).
                EXPECT_EQ(platform::recv(connection.handle(), request, sizeof request, 0), 0);
            }
            connection.close();
        }
        clients.join();
        JServerSocket::setBindAddress(nullptr);
        EXPECT_EQ(whole, kConnections);
        EXPECT_EQ(errors, 0);
        if (testing_support::kOnWindows) {
            testing_support::skipRow("no TIME_WAIT", "Linux only: the count is read from /proc");
        } else {
            EXPECT_EQ(timeWaitCount(port, clientPorts), 0);
        }
    }
}

TEST(ServerSocket, RefusalsSayTheCallThePortAndTheReason) {
    EXPECT_NE(messageOf([] { JServerSocket(0); }).find("port 0"), std::string::npos);

    const int port = freePort();
    JServerSocket first(static_cast<unsigned short>(port));
    ASSERT_TRUE(first.listen(1));
    const std::string inUse = messageOf([&] { JServerSocket second(static_cast<unsigned short>(port)); });
    EXPECT_NE(inUse.find("bind"), std::string::npos) << inUse;
    EXPECT_NE(inUse.find(std::to_string(port)), std::string::npos) << inUse;
    EXPECT_NE(inUse.find(testing_support::kOnWindows ? "WSAGetLastError 10048" : std::strerror(EADDRINUSE)),
              std::string::npos)
        << inUse;

    JServerSocket::setBindAddress("not-an-address");
    const std::string badAddress = messageOf([&] { JServerSocket third(static_cast<unsigned short>(port)); });
    JServerSocket::setBindAddress(nullptr);
    EXPECT_NE(badAddress.find("not-an-address"), std::string::npos) << badAddress;
    EXPECT_EQ(JServerSocket::bindAddress(), "127.0.0.1");

    JServerSocket unbound;
    JSocket client;
    EXPECT_FALSE(unbound.listen(1));
    EXPECT_FALSE(unbound.accept(client));
    unbound.close();  // nothing to close: nothing happens
}

TEST(PlatformSockets, SendToAClosedPeerFailsWithoutASignal) {
#ifndef _WIN32
    auto previous = std::signal(SIGPIPE, SIG_DFL);  // a SIGPIPE would end the test process
#endif
    const int port = freePort();
    JServerSocket listener(static_cast<unsigned short>(port));
    ASSERT_TRUE(listener.listen(1));
    int peer = connectTo(port);
    ASSERT_GE(peer, 0);
    JSocket connection;
    ASSERT_TRUE(listener.accept(connection));
    const int handle = JSocketOutputStream(connection);

    EXPECT_EQ(platform::waitReadable(handle, 10), 0);
    ASSERT_EQ(testing_support::sendBytes(peer, "ab", 2), 2);
    EXPECT_EQ(platform::waitReadable(handle, 1000), 1);
    char buffer[8];
    EXPECT_EQ(platform::recv(handle, buffer, sizeof buffer, platform::kDontWait), 2);
    EXPECT_EQ(platform::recv(handle, buffer, sizeof buffer, platform::kDontWait), platform::kNothingWaiting);

    closeSocket(peer);
    int result = 0;
    for (int attempt = 0; attempt < 100 && result >= 0; ++attempt) {  // the first may still go out
        result = platform::send(handle, "data", 4, 0);
        if (result >= 0) {
            std::this_thread::sleep_for(5ms);
        }
    }
    EXPECT_EQ(result, -1);
#ifndef _WIN32
    std::signal(SIGPIPE, previous);
#endif
}

// A connection accepted on loopback: the server's side (connection, handle) and the client's
// descriptor (peer), which the caller closes.
struct LoopbackConnection {
    explicit LoopbackConnection(int port) : listener(static_cast<unsigned short>(port)) {
        if (listener.listen(1) && (peer = connectTo(port)) >= 0 && listener.accept(connection)) {
            handle = JSocketOutputStream(connection);
        }
    }
    JServerSocket listener;
    JSocket connection;
    int peer = -1;
    int handle = -1;
};

// The pieces of a gathered send arrive whole and in order, however the socket takes them: a
// small send buffer makes the send stop inside a piece and across the pieces' border. A peer
// that reads nothing lets the send time out.
TEST(PlatformSockets, GatheredSendDeliversEveryPieceInOrder) {
    const std::string page(300000, 'p');
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
    } cases[] = {
        {"head and page", {"HEAD\r\n\r\n", page}},
        {"a head that takes several sends", {std::string(100001, 'h'), page}},
        {"empty head", {"", page}},
        {"empty page", {"HEAD", ""}},
        {"nothing", {"", ""}},
        {"many pieces", {"a", "", "bc", page, "d", page.substr(0, 7), "", "e"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackConnection loopback(freePort());
        ASSERT_GE(loopback.handle, 0);
        testing_support::setSendBuffer(loopback.handle, 16384);

        std::string expected;
        std::vector<platform::SendPiece> pieces;
        for (const std::string& piece : c.pieces) {
            expected += piece;
            pieces.push_back({piece.data(), piece.size()});
        }
        auto reader = std::async(std::launch::async, [peer = loopback.peer] {
            std::string got;
            char buffer[3000];
            for (long n; (n = testing_support::recvBytes(peer, buffer, sizeof buffer)) > 0;) {
                got.append(buffer, static_cast<size_t>(n));
            }
            return got;
        });
        EXPECT_EQ(
            platform::sendAllWithin(loopback.handle, pieces.data(), static_cast<int>(pieces.size()), 5000, 0),
            static_cast<int>(expected.size()));
        loopback.connection.close();
        ASSERT_EQ(reader.wait_for(10s), std::future_status::ready);
        EXPECT_EQ(reader.get(), expected);
        closeSocket(loopback.peer);
    }

    LoopbackConnection unread(freePort());
    ASSERT_GE(unread.handle, 0);
    const std::string large(64 << 20, 'l');  // more than any socket buffer holds
    const platform::SendPiece headAndLarge[] = {{"HEAD", 4}, {large.data(), large.size()}};
    EXPECT_EQ(platform::sendAllWithin(unread.handle, headAndLarge, 2, 50, 0), platform::kTimedOut);
    const platform::SendPiece tooMany[platform::kMaxSendPieces + 1] = {};
    EXPECT_EQ(platform::sendAllWithin(unread.handle, tooMany, platform::kMaxSendPieces + 1, 50, 0), -1);
    closeSocket(unread.peer);
}

}  // namespace
