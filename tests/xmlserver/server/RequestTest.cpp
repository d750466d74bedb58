// Requests as raw bytes over loopback: each shape of request gets its exact reply and its
// announcements, and the server serves the next client afterwards.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "ClientSockets.h"

#include "RawClient.h"
#include "RequestHandling.h"
#include "ServedPatch.h"

namespace server_test {
namespace {

const std::string kInts = "10,11,12,13,14,15,16,17,18,19";
const std::string kValuesSet = "values set";
const std::string kHostRefused = "request refused: host not allowed";

std::string help(const std::string& path) {
    return "nothing requested: i ==> requests ints, r ==> requests reals, s ==> requests "
           "strings<br>Requested URL was '" +
           path + "'<br>";
}

std::vector<Piece> bytewise(const std::string& text, int pauseMs) {
    std::vector<Piece> pieces;
    for (char c : text) {
        pieces.push_back({std::string(1, c), pauseMs});
    }
    return pieces;
}

struct Case {
    const char* name;
    std::vector<Piece> pieces;
    bool shutdownAfter;
    std::string reply;
    std::vector<std::string> announced;  // "output=value" on the server's outputs 0 .. 29
};

class ServerRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(served.start());
        for (int i = 0; i < Driver::kIntCount; ++i) {
            served.setInputInt(i, 10 + i);
        }
        served.probe->clear();
    }

    // The server listens again and answers a plain request.
    void expectServesNext() {
        ASSERT_TRUE(served.waitListening());
        EXPECT_EQ(request(served.port, "GET /i HTTP/1.0\r\n\r\n").reply, kInts);
    }

    ServedPatch served;
};

TEST_F(ServerRequestTest, EachShapeOfRequestGetsItsReply) {
    const std::string pad10k(10000, 'a');
    const std::string pad6k(6000, 'b');
    const std::string longPath = "/" + std::string(3000, 'p');
    const Case cases[] = {
        {"complete in one chunk", {{"GET /i HTTP/1.1\r\nHost: localhost\r\n\r\n"}}, false, kInts, {}},
        {"several chunks",
         {{"GET /set?i1=5 HTTP/1.0"}, {"\r\nHost: localhost\r\n\r\n", 50}},
         false,
         kValuesSet,
         {"3=5"}},
        {"split request line",
         {{"GE"}, {"T /set?s2=hi", 30}, {" HTTP/1.0\r\n\r\n", 30}},
         false,
         kValuesSet,
         {"8=hi"}},
        // After set requests: an empty connection must not apply them again.
        {"no data, then close", {}, true, help(""), {}},
        {"silent connection (let go after a second)", {}, false, help(""), {}},
        {"slow first byte", {{"GET /i HTTP/1.0\r\n\r\n", 400}}, false, kInts, {}},
        {"never complete (answered at the deadline)", {{"GET /i HTTP/1.0"}}, false, kInts, {}},
        {"one byte per packet", bytewise("GET /set?i2=7 HTTP/1.0\r\n\r\n", 2), false, kValuesSet, {"6=7"}},
        // Too long to be kept whole: the headers cannot be checked, so nothing is served.
        {"10 KB request",
         {{"GET /set?i3=9 HTTP/1.1\r\nX-Pad: " + pad10k + "\r\n\r\n"}},
         false,
         kValuesSet,
         {"9=9"}},
        {"binary garbage",
         {{std::string("\x01\xff\xfe /\x80\x81 \x00zz\r\n", 13)}},
         true,
         help("/\x80\x81"),
         {}},
        {"first chunk of 6000 bytes", {{"GET /i HTTP/1.0\r\nX-Pad: " + pad6k + "\r\n\r\n"}}, true, kInts, {}},
        {"long path kept whole", {{"GET " + longPath + " HTTP/1.0\r\n\r\n"}}, false, help(longPath), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        served.probe->clear();
        const Exchange got = exchange(served.port, c.pieces, c.shutdownAfter);
        ASSERT_TRUE(got.connected);
        EXPECT_FALSE(got.timedOut);
        EXPECT_FALSE(got.reset);
        EXPECT_EQ(got.reply, c.reply);
        EXPECT_EQ(served.announcements(), c.announced);
        expectServesNext();
    }
}

// Requests of real size end as soon as they are complete, well before the 5 s deadline: a
// long URL, a large cookie, a NUL in the request, and a client that sends more than one
// receive takes (what is left is read off before the close, so the reply arrives without a
// reset).
TEST_F(ServerRequestTest, LargeRequestsAreAnsweredOnceComplete) {
    const std::string longPath = "/" + std::string(9000, 'u');
    const std::string cookie(8192, 'c');
    const struct {
        const char* name;
        std::string text;
        std::string reply;
    } cases[] = {
        // The path is read from the first 4,999 bytes kept of a request.
        {"9,000-byte URL", "GET " + longPath + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
         help(longPath.substr(0, 4999 - 4))},
        {"8 KB cookie", "GET /i HTTP/1.1\r\nCookie: " + cookie + "\r\n\r\n", kInts},
        {"a NUL in a header", std::string("GET /i HTTP/1.1\r\nX: a\0b\r\n\r\n", 27), kInts},
        {"20 KB past the request's end", "GET /i HTTP/1.0\r\n\r\n" + std::string(20000, 'z'), kInts},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Exchange got = exchange(served.port, {{c.text, 0}}, false, 2500ms);
        EXPECT_FALSE(got.timedOut);
        EXPECT_FALSE(got.reset);
        EXPECT_EQ(got.reply, c.reply);
        expectServesNext();
    }
}

// A client that asks for a large reply and never reads it holds the connection no longer than
// the request deadline; the next client is served after it.
TEST_F(ServerRequestTest, AClientThatNeverReadsIsLetGoAtTheDeadline) {
    {
        std::lock_guard<JCriticalSection> guard(served.server->tableLock);
        served.server->inStrings[0] = JString(std::string(std::size_t{10} * 1024 * 1024, 'v'));
    }
    const int stalled = connectClient(served.port);
    ASSERT_GE(stalled, 0);
    const std::string text = "GET /s HTTP/1.0\r\n\r\n";
    ASSERT_EQ(testing_support::sendBytes(stalled, text.data(), text.size()), static_cast<long>(text.size()));
    ASSERT_TRUE(served.waitFor([&] { return served.server->serverState == server_state::kServing; }));

    const int next = connectClient(served.port, 8000ms);
    ASSERT_GE(next, 0);
    const std::string plain = "GET /i HTTP/1.0\r\n\r\n";
    ASSERT_EQ(testing_support::sendBytes(next, plain.data(), plain.size()), static_cast<long>(plain.size()));
    EXPECT_EQ(readToEnd(next, 3000ms).reply, kInts);
    testing_support::closeSocket(next);
    testing_support::closeSocket(stalled);
}

// The next listener is open before the finished connection closes: a client that connects
// again as soon as it has read its reply is never refused.
TEST_F(ServerRequestTest, BackToBackClientsAreNeverRefused) {
    for (int i = 0; i < 300; ++i) {
        const int fd = connectClient(served.port, 0ms);
        ASSERT_GE(fd, 0) << "refused at request " << i;
        const std::string text = "GET /i HTTP/1.0\r\n\r\n";
        ASSERT_EQ(testing_support::sendBytes(fd, text.data(), text.size()), static_cast<long>(text.size()));
        EXPECT_EQ(readToEnd(fd, 2000ms).reply, kInts);
        testing_support::closeSocket(fd);
    }
}

// A request refused for its size, while its client is still sending it, gets its refusal and
// an orderly end of stream, never a reset before the reply; nothing is set, and the next
// client is served. A head of several megabytes is refused once its first MiB has come.
TEST_F(ServerRequestTest, RequestsPastTheLimitsAreRefusedInOrder) {
    const std::string cookie(std::size_t{4} << 20, 'c');
    for (const char* path : {"/h", "/set?i0=5"}) {
        SCOPED_TRACE(path);
        served.probe->clear();
        const std::string text = std::string("GET ") + path + " HTTP/1.1\r\nCookie: " + cookie + "\r\n\r\n";
        const Exchange got = exchange(served.port, {{text, 0}}, false, 10000ms);
        EXPECT_FALSE(got.timedOut);
        EXPECT_FALSE(got.reset);
        EXPECT_EQ(got.reply, "request refused: header lines too long");
        EXPECT_TRUE(served.announcements().empty());
        expectServesNext();
    }
}

// One byte a receive, paced by the server's own debug lines (one "got result" per receive), so
// that no two bytes share a receive however busy the machine is: the 400th is not received, and
// the request is refused.
TEST(ServerReceiveLimitTest, RequestInTooManyPiecesIsRefusedInOrder) {
    struct ReceiveCount {
        std::mutex lock;
        std::condition_variable changed;
        int receives = 0;
        JComponent::Sink previous;
        ReceiveCount() {
            previous = JComponent::setDebugSink([this](const JString& line) {
                if (line.view() == "got result") {
                    std::lock_guard<std::mutex> guard(lock);
                    ++receives;
                    changed.notify_all();
                }
            });
        }
        ~ReceiveCount() { JComponent::setDebugSink(std::move(previous)); }
        bool waitFor(int count) {
            std::unique_lock<std::mutex> guard(lock);
            return changed.wait_for(guard, ServedPatch::kWait, [&] { return receives == count; });
        }
    } count;  // outlives the server, which writes to it
    ServedPatch served(true);
    ASSERT_TRUE(served.start());
    const int fd = connectClient(served.port);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < 399; ++i) {
        ASSERT_EQ(testing_support::sendBytes(fd, "a", 1), 1L) << i;
        ASSERT_TRUE(count.waitFor(i + 1)) << i;
    }
    const Exchange got = readToEnd(fd, ServedPatch::kWait);
    testing_support::closeSocket(fd);
    EXPECT_FALSE(got.timedOut);
    EXPECT_FALSE(got.reset);
    EXPECT_EQ(got.reply, "request refused: sent in too many pieces");
    ASSERT_TRUE(served.waitListening());
    EXPECT_EQ(request(served.port, "GET /i HTTP/1.0\r\n\r\n").reply, "0,0,0,0,0,0,0,0,0,0");
}

// The parsers on their own, for the shapes a socket cannot easily produce.
TEST(ServerRequestTextTest, PathAndLineBreakPair) {
    const struct {
        const char* text;
        const char* path;
        bool complete;
    } cases[] = {
        {"GET /i HTTP/1.1\r\n\r\n", "/i", true},
        {"XYZ /i \r\n", "/i", true},
        {"GET /i\r\n", "/i\r\n", true},      // line breaks do not end a path
        {"GET  /i HTTP/1.1\r\n", "", true},  // two blanks: the empty path
        {"GET", "", false},
        {"", "", false},
        {"GET /a\rb /c", "/a\rb", false},  // one break is no pair
        {"a\n\rb", "", true},
        {"a\r\rb", "", true},
        {"a\r b\n", "b\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(request_rules::extractRequestPath(c.text).str(), c.path);
        int run = 0;
        EXPECT_EQ(request_rules::lineBreakPairEnds(c.text, run), c.complete);
    }
}

}  // namespace
}  // namespace server_test
