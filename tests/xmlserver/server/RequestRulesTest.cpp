// The request rules through a scripted connection, on a clock that moves only with the script:
// when a request is complete, which limits end it, which path it is answered for, and what a
// set request stores. No sockets and no real waiting.
#include <gtest/gtest.h>

#include <random>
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

// The reply to /i while the ten integers it shows are 0. Many rows below use it to tell that a
// read was answered, as opposed to refused or sent to the help text.
const std::string kZeros = "0,0,0,0,0,0,0,0,0,0";

// The path is pasted in as given, so a caller writes it as the reply shows it: a request for
// /set?i1=12&s0=hel is expected with &amp; in place of the ampersand. An empty path stands for a
// request that ended before a path could be read.
std::string help(const std::string& path) {
    return "nothing requested: i ==> requests ints, r ==> requests reals, s ==> requests "
           "strings<br>Requested URL was '" +
           path + "'<br>";
}

// n chunks of one byte each, none of them a line break.
std::vector<Step> oneByteChunks(int n) {
    // Each chunk takes one receive, so n is also the number of receives the script offers. That is
    // what the limit on receives is tested with.
    return std::vector<Step>(static_cast<std::size_t>(n), ScriptedConnection::chunk("a"));
}

// One script and all that must come of it. The expected end and the expected reply are separate
// columns because a reading that failed still gets a reply.
struct Row {
    const char* name;
    std::vector<Step> script;
    // This does not decide alone whether a request is answered. With receiveFailed a read whose
    // path had arrived still gets its values, while a set request stores nothing and gets the help
    // text. With peerClosed a set request without a version is applied.
    RequestEnd end;
    std::string reply;
    int elapsedMs;     // on the script's clock when the reading stopped
    // Left out by rows that must store nothing, so the default of 0 is itself a check: a set
    // request that was refused or cut short and stored its i1 anyway fails there.
    int firstInt = 0;  // outInts[1] afterwards (set requests store i1)
};

// Each test gets a new server, but all rows or cases inside one test share it. What one request
// stores is still there for the next, so the loops below reset the outputs themselves.
class RequestRulesTest : public ::testing::Test {
protected:
    // Runs one request from the first receive to the reply on the test's own thread. When it
    // returns nothing is running any more, so the checks read the server and the connection
    // directly.
    RequestOutcome serve(ScriptedConnection& connection) {
        SettingsForTests::set(server.debug, false);
        return serveRequest(server, connection);
    }

    // Never started: the tests pass it straight to serveRequest, so no server thread touches its
    // outputs.
    XServer2 server;
};

TEST_F(RequestRulesTest, EachScriptEndsAsTheRulesSay) {
    using C = ScriptedConnection;
    // With "GET /i " before it and the line breaks after it this makes 4911 bytes, still under the
    // 4999 that are kept.
    const std::string kept(4900, 'k');
    // Longer by itself than the text kept, so the line breaks behind it lie outside that text and
    // have to be noticed all the same.
    const std::string leftOut(5000, 'x');
    const std::string cookie(7000, 'c');
    // Three of these make 300000 bytes, which hold four whole 64 KiB. At one extra second for
    // each, the 2 s would grow to 6 s, so the row that ends at 5000 ms shows the upper bound at
    // work.
    const std::string hugeCookie(100000, 'c');
    // Exactly 65536 bytes, enough for one extra second: the limit moves from 2000 to 3000 ms, and
    // line breaks that come at 2900 ms are still in time.
    const std::string bigCookie(std::size_t{64} << 10, 'c');
    // As long as the whole limit already, so the request line in front of it takes the head past
    // the limit.
    const std::string pastTheHeadLimit(request_rules::kMaxRequestHead, 'c');
    // These are 17 bytes, and the rows pad s0 from there to place the blank after the path. Padded
    // to 4998, the blank is byte 4999, the last one kept, and i1=7 is stored. Padded to 4999, the
    // blank falls outside, the end of the path is unknown and nothing is stored.
    const std::string setPrefix = "GET /set?i1=7&s0=";
    // 398 single bytes and then the line break make 399 receives, the most that are allowed. The
    // last row offers 400 single bytes and is refused with one of them never received.
    std::vector<Step> limit = oneByteChunks(398);
    limit.push_back(C::chunk("\r\n"));
    // No template was set on this server, so its page is empty and the length is 0.
    const std::string page = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nContent-Type: text/html\r\n\r\n";
    const std::string hostRefused = "request refused: host not allowed";
    // The times follow from three limits: 1000 ms for the first data, 2000 ms for the whole head,
    // more only for bytes that came. Pieces at 0, 1500 and 3000 ms therefore end at 2000, while
    // line breaks at 999 + 1000 = 1999 ms complete the request. A line break followed by a lone CR
    // already counts as the blank line, so the split "\r\n\r" row ends at 0 ms and does not wait
    // for its LF. A request that names no version ends at its first line.
    const Row rows[] = {
        {"complete in one chunk", {C::chunk("GET /i HTTP/1.0\r\n\r\n")}, RequestEnd::complete, kZeros, 0},
        {"the blank line split across two chunks",
         {C::chunk("GET /i HTTP/1.0\r\n\r"), C::pause(300), C::chunk("\n")},
         RequestEnd::complete,
         kZeros,
         0},
        {"the header lines end in a later chunk",
         {C::chunk("GET /i HTTP/1.0\r\n"), C::pause(300), C::chunk("\r\n")},
         RequestEnd::complete,
         kZeros,
         300},
        {"without a version: a pair in any mix", {C::chunk("GET /i \n\r")}, RequestEnd::complete, kZeros, 0},
        {"path from the text so far",
         {C::chunk("GET /s"), C::pause(10), C::chunk("et?i1=5 HTTP/1.0\r\n\r\n")},
         RequestEnd::complete,
         "values set",
         10,
         5},
        {"silent: let go after the first second", {}, RequestEnd::receiveFailed, help(""), 1000},
        {"first data just in time",
         {C::pause(999), C::chunk("GET /i HTTP/1.0\r\n\r\n")},
         RequestEnd::complete,
         kZeros,
         999},
        {"first data too late",
         {C::pause(1001), C::chunk("GET /i HTTP/1.0\r\n\r\n")},
         RequestEnd::receiveFailed,
         help(""),
         1000},
        {"a trickle does not extend the 2 s",
         {C::chunk("GET /i"), C::pause(1500), C::chunk(" HT"), C::pause(1500), C::chunk("TP\r\n\r\n")},
         RequestEnd::receiveFailed,
         kZeros,
         2000},
        {"... nor does a byte a second",
         {C::chunk("G"), C::pause(1000), C::chunk("E"), C::pause(1000), C::chunk("T"), C::pause(1000),
          C::chunk(" /i HTTP/1.0\r\n\r\n")},
         RequestEnd::receiveFailed,
         help(""),
         2000},
        {"the head's end just in time",
         {C::pause(999), C::chunk("GET /i HTTP/1.0\r\n"), C::pause(1000), C::chunk("\r\n")},
         RequestEnd::complete,
         kZeros,
         1999},
        {"a second more for each 64 KiB that came",
         {C::chunk("GET /i HTTP/1.1\r\nCookie: " + bigCookie), C::pause(2900), C::chunk("\r\n\r\n")},
         RequestEnd::complete,
         kZeros,
         2900},
        {"... but never past 5 s",
         {C::chunk("GET /i HTTP/1.1\r\nCookie: " + hugeCookie + hugeCookie + hugeCookie), C::pause(6000)},
         RequestEnd::receiveFailed,
         kZeros,
         5000},
        {"peer closes before the pair",
         {C::chunk("GET /set?i1=3"), C::peerCloses()},
         RequestEnd::peerClosed,
         "values set",
         0,
         3},
        {"reset before any data", {C::reset()}, RequestEnd::receiveFailed, help(""), 0},
        {"kept below 5000 characters",
         {C::chunk("GET /i " + kept + "\r\n\r\n")},
         RequestEnd::complete,
         kZeros,
         0},
        {"a first chunk longer than what is kept: its path stands, its end is seen",
         {C::chunk("GET /i " + leftOut + "\r\n\r\n")},
         RequestEnd::complete,
         kZeros,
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
         kZeros,
         0},
        {"set request cut by the deadline sets nothing",
         {C::chunk("GET /set?i1=12"), C::pause(6000)},
         RequestEnd::receiveFailed,
         help("/set?i1=12"),
         2000},
        {"set request cut by a reset sets nothing",
         {C::chunk("GET /set?i1=12"), C::reset()},
         RequestEnd::receiveFailed,
         help("/set?i1=12"),
         0},
        {"a set request that names a version waits for its header lines, which the checks see",
         {C::chunk("GET /set?i1=9 HTTP/1.1\r\n"), C::pause(50),
          C::chunk("Host: evil.com\r\nOrigin: http://evil.com\r\nSec-Fetch-Site: cross-site\r\n\r\n")},
         RequestEnd::complete,
         hostRefused,
         50},
        {"... and one cut before they end sets nothing",
         {C::chunk("GET /set?i1=9 HTTP/1.1\r\nHost: 127.0.0.1\r\n"), C::pause(6000)},
         RequestEnd::receiveFailed,
         help("/set?i1=9"),
         2000},
        {"so does a read request: a foreign Host after a pause is refused",
         {C::chunk("GET /h HTTP/1.1\r\n"), C::pause(50), C::chunk("Host: attacker.test\r\n\r\n")},
         RequestEnd::complete,
         hostRefused,
         50},
        {"... a Host split inside its value is whole",
         {C::chunk("GET /h HTTP/1.1\r\nHost: 127.0."), C::pause(50), C::chunk("0.1\r\n\r\n")},
         RequestEnd::complete,
         page,
         50},
        {"... one whose blank line never comes is judged at the deadline on the lines that came",
         {C::chunk("GET /i HTTP/1.1\r\nHost: attacker.test\r\n"), C::pause(6000)},
         RequestEnd::receiveFailed,
         hostRefused,
         2000},
        {"... with no Host line among them it is served",
         {C::chunk("GET /i HTTP/1.1\r\nAccept: */*\r\n"), C::pause(6000)},
         RequestEnd::receiveFailed,
         kZeros,
         2000},
        {"a set request without a version is answered at its first line",
         {C::chunk("GET /set?i1=9\r\n"), C::pause(6000)},
         RequestEnd::complete,
         "values set",
         0,
         9},
        {"... and what follows its first line is no part of it",
         {C::chunk("GET /i \r\nHost: evil.com\r\n\r\n")},
         RequestEnd::complete,
         kZeros,
         0},
        {"header lines of any size are checked: a page behind 100 KB of cookies",
         {C::chunk("GET /h HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: " + hugeCookie + "\r\n\r\n")},
         RequestEnd::complete,
         page,
         0},
        {"... and a foreign host after them",
         {C::chunk("GET /h HTTP/1.1\r\nCookie: " + hugeCookie + "\r\nHost: evil.com\r\n\r\n")},
         RequestEnd::complete,
         hostRefused,
         0},
        {"a set request whose path runs past the text kept sets nothing",
         {C::chunk("GET /set?s0=" + std::string(4975, 'k') + "&i1=123456789 HTTP/1.1\r\n\r\n")},
         RequestEnd::complete,
         "values not set: request too long",
         0},
        {"... without a version too",
         {C::chunk("GET /set?s0=" + leftOut + "&i1=123456789\r\n")},
         RequestEnd::complete,
         "values not set: request too long",
         0},
        {"... while one whose blank is the last byte kept is applied",
         {C::chunk(setPrefix + std::string(4998 - setPrefix.size(), 's') + " HTTP/1.1\r\n\r\n")},
         RequestEnd::complete,
         "values set",
         0,
         7},
        {"... and one a byte longer is not",
         {C::chunk(setPrefix + std::string(4999 - setPrefix.size(), 's') + " HTTP/1.1\r\n\r\n")},
         RequestEnd::complete,
         "values not set: request too long",
         0},
        {"a head past its limit is refused",
         {C::chunk("GET /h HTTP/1.1\r\nCookie: " + pastTheHeadLimit + "\r\n\r\n")},
         RequestEnd::headTooLong,
         "request refused: header lines too long",
         0},
        {"complete on the last receive allowed", limit, RequestEnd::complete, help(""), 0},
        {"past the receive limit: refused", oneByteChunks(400), RequestEnd::tooManyReceives,
         "request refused: sent in too many pieces", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The server is shared by the rows, so a value stored by an earlier row would otherwise be
        // taken for one stored by this row.
        server.outInts[1] = 0;
        ScriptedConnection connection(row.script);
        const RequestOutcome outcome = serve(connection);
        EXPECT_EQ(outcome.end, row.end);
        // Sending takes no time on the script's clock here, so this is still the moment the
        // reading stopped.
        EXPECT_EQ(connection.elapsed(), milliseconds(row.elapsedMs));
        EXPECT_EQ(server.outInts[1], row.firstInt);
        // Only the row that runs into the receive limit has its count checked: 399 received out of
        // the 400 offered.
        EXPECT_EQ(connection.receives, row.end == RequestEnd::tooManyReceives ? 399 : connection.receives);
        EXPECT_TRUE(outcome.replied);
        ASSERT_EQ(connection.sends, 1);  // the reply goes out with one call
        // The send deadline is counted from the start of the connection, not from the end of the
        // reading. A request that took 2900 ms to arrive leaves 2100 ms for its reply.
        EXPECT_EQ(connection.sendDeadline, ScriptedConnection::Clock::time_point() + milliseconds(5000));
        EXPECT_EQ(connection.sent, row.reply);
        // A client refused for the size of its request is still sending it.
        EXPECT_EQ(outcome.stillSending,
                  row.end == RequestEnd::tooManyReceives || row.end == RequestEnd::headTooLong);
    }
}

// The outputs a request may set, as one text.
std::string outputsOf(const XServer2& server) {
    // Separators stand between the values so that neighbours cannot run together and look alike.
    // The text is never empty, which the split test relies on to know whether it has its reference
    // yet.
    std::string text;
    for (int i = 0; i < 10; ++i) {
        text += std::to_string(server.outInts[i]) + "," + std::to_string(server.outReals[i]) + "," +
                server.outStrings[i].str() + ";";
    }
    return text;
}

// Each request of the table gets the same reply and sets the same values whether it comes whole,
// split in two at every byte, or in random pieces: only its bytes count, never the chunks.
TEST_F(RequestRulesTest, EveryRequestIsReadAlikeHoweverItIsSplit) {
    using C = ScriptedConnection;
    const std::string setPrefix = "GET /set?i1=7&s0=";
    // The first 4999 bytes end in "&i1=12345678", one digit short of the value sent. Applying the
    // kept text would store a wrong number that looks valid, so the whole request must be turned
    // down, i0 included.
    const std::string straddling =
        "GET /set?s0=" + std::string(4975, 'k') + "&i1=123456789&i0=5 HTTP/1.1\r\n\r\n";
    const std::string page = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nContent-Type: text/html\r\n\r\n";
    // A case has one reply for all its splits. The pieces follow each other without pauses, so the
    // clock stands still until the steps in after, and no split can run into a time limit by
    // itself.
    const struct {
        const char* name;
        std::string text;
        std::vector<Step> after;  // what the peer does once the text is sent
        std::string reply;
    } cases[] = {
        {"a read", "GET /i HTTP/1.1\r\nHost: localhost\r\n\r\n", {}, kZeros},
        {"a page", "GET /h HTTP/1.1\r\nHost: 127.0.0.1:8080\r\nAccept: */*\r\n\r\n", {}, page},
        {"a read without a version", "GET /i \r\nHost: evil.example\r\n\r\n", {}, kZeros},
        {"a set request",
         "GET /set?i0=1&i0=2&r1=2.5&s2=hello&i3=-7x HTTP/1.1\r\nHost: localhost\r\n\r\n",
         {},
         "values set"},
        {"a set request without a version", "GET /set?i1=5&s0=a%20b\r\n", {}, "values set"},
        {"a set request ended by the peer", "GET /set?i4=44", {C::peerCloses()}, "values set"},
        {"a foreign host",
         "GET /h HTTP/1.1\r\nHost: attacker.test\r\n\r\n",
         {},
         "request refused: host not allowed"},
        {"a foreign host set",
         "GET /set?i0=9 HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: http://evil.example\r\n\r\n",
         {},
         "values not set: cross-site request refused"},
        {"a set path straddling the bytes kept", straddling, {}, "values not set: request too long"},
        {"a set path ending at the last byte kept",
         setPrefix + std::string(4998 - setPrefix.size(), 's') + " HTTP/1.1\r\n\r\n",
         {},
         "values set"},
        {"a read path past the bytes kept",
         "GET /h" + std::string(6000, 'p') + " HTTP/1.1\r\n\r\n",
         {},
         page},
        {"a set request cut by the deadline",
         "GET /set?i0=12&s0=hel",
         {C::pause(6000)},
         help("/set?i0=12&amp;s0=hel")},
        {"a read whose header lines never end",
         "GET /i HTTP/1.1\r\nHost: attacker.",
         {C::pause(6000)},
         "request refused: host not allowed"},
        {"a NUL in the request line", std::string("GET /set?i2=3\0x HTTP/1.1\r\n\r\n", 28), {}, "values set"},
    };
    // A fixed seed makes the same random pieces on each run, so a split that fails can be
    // repeated.
    std::mt19937 random(26);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each way to split the text, as the sizes of its pieces.
        std::vector<std::vector<std::size_t>> splits = {{c.text.size()}};
        // Starts at 1 and stops before the size, so neither piece is empty. The cut passes through
        // every place that matters: inside the path, a header name, a host, the blank line and
        // beside a NUL.
        for (std::size_t at = 1; at < c.text.size(); ++at) {
            splits.push_back({at, c.text.size() - at});
        }
        for (int round = 0; round < 20; ++round) {
            std::vector<std::size_t> sizes;
            for (std::size_t left = c.text.size(); left > 0;) {
                // The largest piece grows with the text to keep the number of pieces below the
                // receive limit. A text of about 5000 bytes gets pieces of 1 to 102 bytes, around
                // a hundred of them; one under 50 bytes gets pieces of 1 or 2.
                const std::size_t size = std::min(left, std::size_t{1} + random() % (c.text.size() / 50 + 2));
                sizes.push_back(size);
                left -= size;
            }
            splits.push_back(sizes);
        }
        std::string wholeOutputs;
        for (const auto& sizes : splits) {
            std::vector<Step> script;
            std::size_t at = 0;
            for (const std::size_t size : sizes) {
                script.push_back(C::chunk(c.text.substr(at, size)));
                at += size;
            }
            // The peer's close or silence comes after the last piece, so it meets the same bytes
            // in every split.
            script.insert(script.end(), c.after.begin(), c.after.end());
            // Without this reset a split that stored nothing would still show the values of the
            // split before it and pass the comparison below.
            for (int i = 0; i < 10; ++i) {
                server.outInts[i] = 0;
                server.outReals[i] = 0;
                server.outStrings[i] = JString();
            }
            ScriptedConnection connection(script);
            serve(connection);
            ASSERT_EQ(connection.sent, c.reply) << sizes.size() << " pieces, the first " << sizes[0];
            // The first split is the text in one piece, so its outputs become the reference for
            // all the others of this case.
            if (wholeOutputs.empty()) {
                wholeOutputs = outputsOf(server);
            }
            ASSERT_EQ(outputsOf(server), wholeOutputs) << sizes.size() << " pieces, the first " << sizes[0];
        }
    }
}

// The help text names the path read so far, whole; a NUL ends what is kept of a chunk.
TEST_F(RequestRulesTest, HelpTextNamesThePath) {
    // The 3000 characters fit in the text kept, so the help text must show them uncut. The request
    // with a NUL is built with its length, 21, because a plain literal would end at the NUL and
    // the "b" behind it would not be sent.
    const struct {
        std::string request;
        std::string path;
    } cases[] = {
        {"GET /nothing HTTP/1.0\r\n\r\n", "/nothing"},
        {"GET /" + std::string(3000, 'p') + " HTTP/1.0\r\n\r\n", "/" + std::string(3000, 'p')},
        {std::string("GET /n\0b HTTP/1.0\r\n\r\n", 21), "/n"},
    };
    for (const auto& c : cases) {
        // Only the start of the path goes into the trace, to keep 3000 characters out of a failure
        // message.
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
    // The 200 ms before the request count against the deadline as well: the send gives up at 5000
    // ms on the clock, not at 5200.
    ScriptedConnection connection(
        {ScriptedConnection::pause(200), ScriptedConnection::chunk("GET /a HTTP/1.0\r\n\r\n")});
    connection.sendRoom = 16;
    const RequestOutcome outcome = serve(connection);
    EXPECT_EQ(outcome.end, RequestEnd::complete);
    // Stays true though the send fails; it is the -1 in sent that tells the reply did not get
    // through.
    EXPECT_TRUE(outcome.replied);
    EXPECT_EQ(outcome.sent, -1);
    EXPECT_EQ(connection.elapsed(), milliseconds(5000));
}

// Only a connection whose client may have sent bytes that were not received is read off
// before its close: a whole request without a body leaves nothing behind.
TEST_F(RequestRulesTest, UnreadBytesAreExpectedOnlyWhereTheyCanBe) {
    using C = ScriptedConnection;
    struct Case {
        const char* name;
        std::vector<Step> script;
        // True also where nothing more was sent but more could be on its way, as after a request
        // line whose header lines have not come.
        bool unreadMayWait;
    };
    const std::string head = "GET /i HTTP/1.0\r\nCookie: ";
    // Fills up to exactly 10000 bytes, the 4 taken off being the closing line breaks. The request
    // is complete, yet a receive that came back full cannot tell whether more is waiting, so the
    // answer has to be true.
    const std::string filled = head + std::string(10000 - head.size() - 4, 'c') + "\r\n\r\n";
    const Case cases[] = {
        {"whole header, no body", {C::chunk("GET /i HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n")}, false},
        {"bare lines", {C::chunk("GET /i\n\n")}, false},
        {"Content-Length: 0", {C::chunk("POST /i HTTP/1.0\r\ncontent-length: 0\r\n\r\n")}, false},
        {"the request line alone: its header may follow", {C::chunk("GET /i HTTP/1.0\r\n")}, true},
        {"a body announced", {C::chunk("POST /i HTTP/1.0\r\nContent-Length: 12\r\n\r\n")}, true},
        {"a body announced as chunks",
         {C::chunk("POST /i HTTP/1.1\r\nTRANSFER-ENCODING: chunked\r\n\r\n")},
         true},
        {"a receive filled to its size", {C::chunk(filled), C::chunk("more")}, true},
        {"bytes after the end", {C::chunk("GET /i \r\nHost: a\r\n")}, true},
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
        // Closed before the reading began, so not even the chunk that is ready may be taken.
        EXPECT_EQ(connection.receives, 0);
    }
    // The script must close the connection that is built from it, which does not exist yet when
    // the script is written. The lambda holds this pointer by reference, and it is set before
    // serve runs the step.
    ScriptedConnection* cut = nullptr;
    ScriptedConnection connection({C::chunk("GET /set?i1=12&s0=hel"), C::host([&] { cut->close(); })});
    cut = &connection;
    const RequestOutcome outcome = serve(connection);
    // The peer's own close would end this request as peerClosed and apply it. The close from this
    // side has to be told apart, or i1 would become 12 and s0 the unfinished "hel".
    EXPECT_EQ(outcome.end, RequestEnd::stopped);
    EXPECT_EQ(server.outInts[1], 0);
    EXPECT_EQ(server.outStrings[0].length(), 0);
    EXPECT_EQ(server.replyText, help("/set?i1=12&amp;s0=hel"));  // built, sent into the closed connection
    EXPECT_EQ(outcome.sent, -1);
}

}  // namespace
}  // namespace server_test
