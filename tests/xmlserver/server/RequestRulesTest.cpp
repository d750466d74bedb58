// The request rules through a scripted connection, on a clock that moves only with the script:
// when a request is complete, which limits end it, which path it is answered for, and what a
// set request stores. No sockets and no real waiting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RequestHandling.h"
#include "ScriptedConnection.h"
#include "SettingsForTests.h"
#include "XServer2.h"

namespace server_test {
namespace {

using Step = ScriptedConnection::Step;
using std::chrono::milliseconds;

const std::string kZeros = "0,0,0,0,0,0,0,0,0,0";

std::string help(const std::string& path) {
    return "nothing requested: i ==> requests ints, r ==> requests reals, s ==> requests "
           "strings<br>Requested URL was '" +
           path + "'<br>";
}

// n chunks of one byte each, none of them a line break.
std::vector<Step> oneByteChunks(int n) {
    return std::vector<Step>(static_cast<std::size_t>(n), ScriptedConnection::chunk("a"));
}

struct Row {
    const char* name;
    std::vector<Step> script;
    RequestEnd end;
    const char* reply;  // nullptr: no reply at all
    int elapsedMs;      // on the script's clock when the reading stopped
    int firstInt = 0;   // outInts[1] afterwards (set requests store i1)
};

class RequestRulesTest : public ::testing::Test {
protected:
    RequestOutcome serve(ScriptedConnection& connection) {
        SettingsForTests::set(server.debug, false);
        return serveRequest(server, connection);
    }

    XServer2 server;
};

TEST_F(RequestRulesTest, EachScriptEndsAsTheRulesSay) {
    using C = ScriptedConnection;
    const std::string kept(4900, 'k');
    const std::string leftOut(5000, 'x');
    const std::string cookie(7000, 'c');
    const std::string hugeCookie(100000, 'c');
    std::vector<Step> limit = oneByteChunks(398);
    limit.push_back(C::chunk("\r\n"));
    const Row rows[] = {
        {"complete in one chunk",
         {C::chunk("GET /i HTTP/1.0\r\n\r\n")},
         RequestEnd::complete,
         "0,0,0,0,0,0,0,0,0,0",
         0},
        {"pair split across two chunks",
         {C::chunk("GET /i HTTP/1.0\r"), C::pause(300), C::chunk("\n")},
         RequestEnd::complete,
         "0,0,0,0,0,0,0,0,0,0",
         300},
        {"pair in any mix", {C::chunk("GET /i\n\r")}, RequestEnd::complete, nullptr, 0},
        {"path from the text so far",
         {C::chunk("GET /s"), C::pause(10), C::chunk("et?i1=5 HTTP/1.0\r\n\r\n")},
         RequestEnd::complete,
         "values set",
         10,
         5},
        {"silent: let go after the first second", {}, RequestEnd::receiveFailed, "", 1000},
        {"first data just in time",
         {C::pause(999), C::chunk("GET /i HTTP/1.0\r\n\r\n")},
         RequestEnd::complete,
         "0,0,0,0,0,0,0,0,0,0",
         999},
        {"first data too late",
         {C::pause(1001), C::chunk("GET /i HTTP/1.0\r\n\r\n")},
         RequestEnd::receiveFailed,
         "",
         1000},
        {"a trickle does not extend the 5 s",
         {C::chunk("GET /i"), C::pause(3000), C::chunk(" HT"), C::pause(3000), C::chunk("TP\r\n\r\n")},
         RequestEnd::receiveFailed,
         "0,0,0,0,0,0,0,0,0,0",
         5000},
        {"peer closes before the pair",
         {C::chunk("GET /set?i1=3"), C::peerCloses()},
         RequestEnd::peerClosed,
         "values set",
         0,
         3},
        {"reset before any data", {C::reset()}, RequestEnd::receiveFailed, "", 0},
        {"kept below 5000 characters",
         {C::chunk("GET /i " + kept + "\r\n\r\n")},
         RequestEnd::complete,
         "0,0,0,0,0,0,0,0,0,0",
         0},
        {"first chunk too long to keep: its path stands, its end is seen",
         {C::chunk("GET /i " + leftOut + "\r\n\r\n")},
         RequestEnd::complete,
         "0,0,0,0,0,0,0,0,0,0",
         0},
        {"a large cookie in a later chunk",
         {C::chunk("GET /set?i1=4 HTTP/1.1\r\n"), C::chunk("Cookie: " + cookie + "\r\n\r\n")},
         RequestEnd::complete,
         "values set",
         0,
         4},
        {"a NUL before the line breaks",
         {C::chunk(std::string("GET /i HTTP/1.0\0x\r\n\r\n", 21))},
         RequestEnd::complete,
         "0,0,0,0,0,0,0,0,0,0",
         0},
        {"set request cut by the deadline sets nothing",
         {C::chunk("GET /set?i1=12"), C::pause(6000)},
         RequestEnd::receiveFailed,
         nullptr,
         5000},
        {"set request cut by a reset sets nothing",
         {C::chunk("GET /set?i1=12"), C::reset()},
         RequestEnd::receiveFailed,
         nullptr,
         0},
        {"a set request that names a version waits for its header lines, which the checks see",
         {C::chunk("GET /set?i1=9 HTTP/1.1\r\n"), C::pause(50),
          C::chunk("Host: evil.com\r\nOrigin: http://evil.com\r\nSec-Fetch-Site: cross-site\r\n\r\n")},
         RequestEnd::complete,
         "request refused: host not allowed",
         50},
        {"... and one cut before they end sets nothing",
         {C::chunk("GET /set?i1=9 HTTP/1.1\r\nHost: 127.0.0.1\r\n"), C::pause(6000)},
         RequestEnd::receiveFailed,
         nullptr,
         5000},
        {"a set request without a version is answered at its first line",
         {C::chunk("GET /set?i1=9\r\n"), C::pause(6000)},
         RequestEnd::complete,
         "values set",
         0,
         9},
        {"header lines of any size are checked: a page behind 100 KB of cookies",
         {C::chunk("GET /h HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: " + hugeCookie + "\r\n\r\n")},
         RequestEnd::complete,
         "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nContent-Type: text/html\r\n\r\n",
         0},
        {"... and a foreign host after them",
         {C::chunk("GET /h HTTP/1.1\r\nCookie: " + hugeCookie + "\r\nHost: evil.com\r\n\r\n")},
         RequestEnd::complete,
         "request refused: host not allowed",
         0},
        {"complete on the last receive allowed", limit, RequestEnd::complete, nullptr, 0},
        {"past the receive limit: no reply", oneByteChunks(400), RequestEnd::tooManyReceives, nullptr, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        server.outInts[1] = 0;
        ScriptedConnection connection(row.script);
        const RequestOutcome outcome = serve(connection);
        EXPECT_EQ(outcome.end, row.end);
        EXPECT_EQ(connection.elapsed(), milliseconds(row.elapsedMs));
        EXPECT_EQ(server.outInts[1], row.firstInt);
        if (row.end == RequestEnd::tooManyReceives) {
            EXPECT_FALSE(outcome.replied);
            EXPECT_EQ(connection.receives, 399);
            EXPECT_EQ(connection.sends, 0);
            continue;
        }
        EXPECT_TRUE(outcome.replied);
        ASSERT_EQ(connection.sends, 1);  // the reply goes out with one call
        EXPECT_EQ(connection.sendDeadline, ScriptedConnection::Clock::time_point() + milliseconds(5000));
        if (row.reply != nullptr) {
            EXPECT_EQ(connection.sent, *row.reply == '\0' ? help("") : std::string(row.reply));
        } else if (std::string(row.name).starts_with("set request cut")) {
            EXPECT_EQ(connection.sent, help("/set?i1=12"));
        } else if (std::string(row.name).starts_with("... and one cut")) {
            EXPECT_EQ(connection.sent, help("/set?i1=9"));
        }
    }
}

// The help text names the path read so far, whole; a NUL ends what is kept of a chunk.
TEST_F(RequestRulesTest, HelpTextNamesThePath) {
    const struct {
        std::string request;
        std::string path;
    } cases[] = {
        {"GET /nothing HTTP/1.0\r\n\r\n", "/nothing"},
        {"GET /" + std::string(3000, 'p') + " HTTP/1.0\r\n\r\n", "/" + std::string(3000, 'p')},
        {std::string("GET /n\0b HTTP/1.0\r\n\r\n", 21), "/n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.substr(0, 20));
        ScriptedConnection connection(
            {ScriptedConnection::chunk(c.request), ScriptedConnection::peerCloses()});
        serve(connection);
        EXPECT_EQ(connection.sent, help(c.path));
    }
}

// A client that never reads a reply larger than the room it leaves: the send gives up at the
// request deadline, counted from the accept, and reports the failure.
TEST_F(RequestRulesTest, AReplyNotTakenFailsAtTheDeadline) {
    ScriptedConnection connection(
        {ScriptedConnection::pause(200), ScriptedConnection::chunk("GET /a HTTP/1.0\r\n\r\n")});
    connection.sendRoom = 16;
    const RequestOutcome outcome = serve(connection);
    EXPECT_EQ(outcome.end, RequestEnd::complete);
    EXPECT_TRUE(outcome.replied);
    EXPECT_EQ(outcome.sent, -1);
    EXPECT_EQ(connection.elapsed(), milliseconds(5000));
}

// Only a connection whose client may have sent bytes that were not received is read off
// before its close: a whole request without a body leaves nothing behind.
TEST_F(RequestRulesTest, UnreadBytesAreExpectedOnlyWhereTheyCanBe) {
    using C = ScriptedConnection;
    const struct {
        const char* name;
        std::vector<Step> script;
        bool unreadMayWait;
    } cases[] = {
        {"whole header, no body", {C::chunk("GET /i HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n")}, false},
        {"bare lines", {C::chunk("GET /i\n\n")}, false},
        {"Content-Length: 0", {C::chunk("POST /i HTTP/1.0\r\ncontent-length: 0\r\n\r\n")}, false},
        {"the request line alone: its header may follow", {C::chunk("GET /i HTTP/1.0\r\n")}, true},
        {"a body announced", {C::chunk("POST /i HTTP/1.0\r\nContent-Length: 12\r\n\r\n")}, true},
        {"a body announced as chunks",
         {C::chunk("POST /i HTTP/1.1\r\nTRANSFER-ENCODING: chunked\r\n\r\n")},
         true},
        {"a receive filled to its size",
         {C::chunk("GET /i HTTP/1.0\r\nCookie: " + std::string(12000, 'c') + "\r\n\r\n")},
         true},
        {"the peer closed its side", {C::chunk("GET /i HTTP/1.0"), C::peerCloses()}, false},
        {"silent until the first-data limit", {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedConnection connection(c.script);
        EXPECT_EQ(serve(connection).unreadMayWait, c.unreadMayWait);
    }
}

// close() or reset() closes the connection from this side: the reading stops there, and a
// request cut so sets nothing, though the receive it woke looks like the peer's close.
TEST_F(RequestRulesTest, AConnectionClosedHereStopsTheReading) {
    using C = ScriptedConnection;
    {
        ScriptedConnection connection({C::chunk("GET /i")});
        connection.close();
        EXPECT_EQ(serve(connection).end, RequestEnd::stopped);
        EXPECT_EQ(connection.receives, 0);
    }
    ScriptedConnection* cut = nullptr;
    ScriptedConnection connection({C::chunk("GET /set?i1=12&s0=hel"), C::host([&] { cut->close(); })});
    cut = &connection;
    const RequestOutcome outcome = serve(connection);
    EXPECT_EQ(outcome.end, RequestEnd::stopped);
    EXPECT_EQ(server.outInts[1], 0);
    EXPECT_EQ(server.outStrings[0].length(), 0);
    EXPECT_EQ(server.replyText, help("/set?i1=12&amp;s0=hel"));  // built, sent into the closed connection
    EXPECT_EQ(outcome.sent, -1);
}

}  // namespace
}  // namespace server_test
