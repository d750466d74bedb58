// Fuzz target: reads one request from a scripted connection of chunks, pauses, a close or a
// reset, and checks what the reading did against the request rules written out plainly, over
// what each receive was asked and gave: the deadline of each receive (a second for the first
// data, then two seconds from the accept and one more for each 64 KiB of the request received,
// never more than five), the end of the reading (a request line without
// an HTTP version ends at its first line-break pair, one with a version at the end of its header
// lines; a close, a failed receive, the receive limit, the head limit), the path taken from the
// first bytes kept, the reply chosen and sent once, and the values set (none by a cut set
// request, nor by one whose path runs past the bytes kept).
//
// Then the same steps with every run of chunks between two other steps sent as one chunk: the
// reply, the path, the end and the values set must be the same, however the bytes were split.
//
// Input: a list of steps, each a kind byte and its arguments:
//   kind % 8 = 0..3  a chunk of (next byte + 1) bytes taken from the input
//   kind % 8 = 4     next byte c, next byte n: one chunk of 40 n bytes c, or with kind bit 3
//                    n + 1 chunks of the one byte c
//   kind % 8 = 5     a pause of 20 ms times the next byte
//   kind % 8 = 6     the peer closes;  7: the peer resets
// Bit 4 of the first kind byte turns the server's debug lines on.
#include <algorithm>
#include <bit>
#include <cctype>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "../tests/support/ScriptedConnection.h"
#include "../tests/support/SettingsForTests.h"
#include "HeaderScan.h"
#include "JComponent.h"
#include "RequestHandling.h"
#include "RequestPolicy.h"
#include "XServer2.h"

namespace {

using std::chrono::milliseconds;
using Step = ScriptedConnection::Step;

constexpr int kReceiveLimit = 399;
constexpr int kReceiveSize = 10000;
constexpr std::size_t kKeptLimit = 5000;                  // the request text kept stays below this
constexpr std::size_t kHeadLimit = std::size_t{1} << 20;  // a request's end must come within this

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "request fuzzer: %s\n", what);
        std::abort();
    }
}

// One receive as the request reading saw it.
struct Receive {
    milliseconds deadline;  // from the accept
    int result;
    std::string bytes;
};

// The scripted connection, with a record of every call made on it.
class RecordingConnection final : public Connection {
public:
    explicit RecordingConnection(std::vector<Step> steps) : inner(std::move(steps)) {}

    Clock::time_point now() override { return inner.now(); }
    int receive(char* buffer, int length, Clock::time_point deadline) override {
        require(length >= kReceiveSize, "a receive asks for less than a whole chunk");
        const int n = inner.receive(buffer, length, deadline);
        Receive r{std::chrono::duration_cast<milliseconds>(deadline - Clock::time_point()), n, {}};
        if (n > 0) {
            r.bytes.assign(buffer, static_cast<std::size_t>(n));
        }
        receives.push_back(std::move(r));
        return n;
    }
    int send(const char* buffer, int length, Clock::time_point deadline) override {
        return inner.send(buffer, length, deadline);
    }
    int sendGathered(std::string_view head, std::string_view body, Clock::time_point deadline) override {
        return inner.sendGathered(head, body, deadline);
    }
    int receiveWaiting(char* buffer, int length) override { return inner.receiveWaiting(buffer, length); }
    void drain() override { inner.drain(); }
    void readOffUntilEnd(Clock::time_point until) override { inner.readOffUntilEnd(until); }
    int handle() const override { return inner.handle(); }
    void close() override { inner.close(); }
    bool closedHere() const override { return inner.closedHere(); }

    ScriptedConnection inner;
    std::vector<Receive> receives;
};

std::vector<Step> decode(const uint8_t* data, std::size_t size) {
    std::vector<Step> steps;
    std::size_t at = 0;
    auto next = [&]() -> int { return at < size ? data[at++] : 0; };
    while (at < size) {
        const int kind = data[at++];
        switch (kind % 8) {
            case 4: {
                const char c = static_cast<char>(next());
                const int n = next();
                if (kind & 8) {
                    for (int i = 0; i <= n; ++i) {
                        steps.push_back(ScriptedConnection::chunk(std::string(1, c)));
                    }
                } else {
                    const std::size_t length = 40 * static_cast<std::size_t>(n);
                    steps.push_back(ScriptedConnection::chunk(std::string(length, c)));
                }
                break;
            }
            case 5:
                steps.push_back(ScriptedConnection::pause(20 * next()));
                break;
            case 6:
                steps.push_back(ScriptedConnection::peerCloses());
                break;
            case 7:
                steps.push_back(ScriptedConnection::reset());
                break;
            default: {
                std::size_t length = static_cast<std::size_t>(next()) + 1;
                length = std::min(length, size - at);
                steps.push_back(
                    ScriptedConnection::chunk(std::string(reinterpret_cast<const char*>(data + at), length)));
                at += length;
                break;
            }
        }
    }
    return steps;
}

// The text between the first blank and the next one, or the end; blankAfter says whether a
// blank ended it.
std::string pathOf(const std::string& text, bool* blankAfter = nullptr) {
    const std::size_t blank = text.find(' ');
    if (blank == std::string::npos) {
        if (blankAfter) {
            *blankAfter = false;
        }
        return "";
    }
    const std::size_t end = text.find(' ', blank + 1);
    if (blankAfter) {
        *blankAfter = end != std::string::npos;
    }
    return text.substr(blank + 1, end == std::string::npos ? std::string::npos : end - blank - 1);
}

std::string upToZero(const std::string& bytes) { return bytes.substr(0, bytes.find('\0')); }

// The request line's third word begins with "HTTP/".
bool versionNamed(const std::string& requestLine) {
    const std::size_t first = requestLine.find(' ');
    const std::size_t second =
        first == std::string::npos ? std::string::npos : requestLine.find(' ', first + 1);
    return second != std::string::npos && requestLine.compare(second + 1, 5, "HTTP/") == 0;
}

// Where a request ends, fed one byte at a time: a line-break pair (two carriage returns or line
// feeds in a row, in any mix) ends one whose request line names no version; one that names a
// version ends with its header lines, at the first empty line after the request line ("\r\n"
// one line break, any other carriage return or line feed one of its own). Left out of the
// coverage feedback: a plain walk over every byte, it only slows the fuzzer.
struct EndModel {
    int run = 0;
    bool pairSeen = false;
    bool versioned = false;
    std::string requestLine;
    bool inRequestLine = true;
    std::size_t lineLength = 0;
    bool afterCarriageReturn = false;
    bool headerLinesEnded = false;

#if defined(__clang__)
    __attribute__((no_sanitize("coverage")))
#endif
    bool
    ends(char c) {
        const bool lineBreak = c == '\r' || c == '\n';
        run = lineBreak ? run + 1 : 0;
        if (afterCarriageReturn && c == '\n') {
            afterCarriageReturn = false;
        } else if (lineBreak) {
            afterCarriageReturn = c == '\r';
            if (inRequestLine) {
                inRequestLine = false;
                versioned = versionNamed(requestLine);
            } else if (lineLength == 0) {
                headerLinesEnded = true;
            }
            lineLength = 0;
        } else {
            afterCarriageReturn = false;
            ++lineLength;
            if (inRequestLine) {
                requestLine += c;
            }
        }
        if (run == 2) {
            pairSeen = true;
        }
        return versioned ? headerLinesEnded : pairSeen;
    }
};

void clearOutputs(XServer2& server) {
    for (int i = 0; i < XServer2::kValueCount; ++i) {
        server.outInts[i] = 0;
        server.outReals[i] = 0;
        server.outStrings[i] = JString();
    }
    server.pageChanged();
}

// The same bits in each real, so that a NaN matches a NaN and -0 does not match 0.
bool sameOutputs(const XServer2& a, const XServer2& b) {
    for (int i = 0; i < XServer2::kValueCount; ++i) {
        if (a.outInts[i] != b.outInts[i] ||
            std::bit_cast<std::uint64_t>(a.outReals[i]) != std::bit_cast<std::uint64_t>(b.outReals[i]) ||
            a.outStrings[i].str() != b.outStrings[i].str()) {
            return false;
        }
    }
    return true;
}

// Every byte received, in lower case, for finding header names.
std::string inLowerCase(const std::vector<Receive>& receives) {
    std::string lowered;
    for (const Receive& r : receives) {
        for (const char c : r.bytes) {
            lowered += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return lowered;
}

bool outputsClear(const XServer2& server) {
    for (int i = 0; i < XServer2::kValueCount; ++i) {
        if (server.outInts[i] != 0 || server.outReals[i] != 0 || !server.outStrings[i].str().empty()) {
            return false;
        }
    }
    return true;
}

struct Fixture {
    XServer2 server;
    XServer2 reference;  // builds the reply the rules choose, for comparison
    XServer2 joined;     // reads the same bytes in other chunks

    Fixture() {
        JComponent::setDebugSink([](const JString&) {});
        for (XServer2* s : {&server, &reference, &joined}) {
            s->templateText = JString("<p>$i0 $r1 $s2</p>");
            s->compileTemplate();
            for (int i = 0; i < 10; ++i) {
                s->inInts[i] = i * 7 - 3;
                s->inReals[i] = i * 0.5;
                s->inStrings[i] = JString("v" + std::to_string(i));
            }
        }
    }
};

// What the rules make of the receives: the path they read, whether it ran past the bytes kept,
// whether data came at all, and how the request ended.
struct Reading {
    std::string path;
    bool pathCut = false;
    bool dataSeen = false;
    bool complete = false;
    bool headTooLong = false;
};

// Walks the receives as the rules read them, checking each receive's deadline and size.
Reading readAsTheRulesDo(const std::vector<Receive>& receives) {
    Reading reading;
    std::string request;  // its bytes, up to its end
    EndModel end;
    for (std::size_t k = 0; k < receives.size(); ++k) {
        const Receive& r = receives[k];
        require(!reading.complete && !reading.headTooLong, "a receive after the request was over");
        const milliseconds headDeadline =
            std::min(milliseconds(2000) + milliseconds(1000) * static_cast<long>(request.size() / 65536),
                     milliseconds(5000));
        require(r.deadline == (reading.dataSeen ? headDeadline : milliseconds(1000)), "receive deadline");
        require(r.result <= kReceiveSize, "receive result too large");
        if (r.result <= 0) {
            require(k + 1 == receives.size(), "a receive after a close or a failure");
            break;
        }
        reading.dataSeen = true;
        for (const char c : r.bytes) {
            if (request.size() == kHeadLimit) {
                break;
            }
            request += c;
            if (end.ends(c)) {
                reading.complete = true;
                break;
            }
        }
        reading.headTooLong = !reading.complete && request.size() == kHeadLimit;
    }
    require(receives.size() <= static_cast<std::size_t>(kReceiveLimit), "more receives than the limit");
    const std::string text = upToZero(request);
    const std::string kept = text.substr(0, kKeptLimit - 1);
    bool blankAfter = false;
    reading.path = pathOf(kept, &blankAfter);
    reading.pathCut = text.size() > kept.size() && !blankAfter;
    return reading;
}

// The steps with each run of chunks between two other steps sent as one chunk.
std::vector<Step> joinedChunks(const std::vector<Step>& steps) {
    std::vector<Step> joined;
    for (const Step& step : steps) {
        if (step.kind == Step::data && !joined.empty() && joined.back().kind == Step::data) {
            joined.back().bytes += step.bytes;
        } else {
            joined.push_back(step);
        }
    }
    return joined;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Made once and kept to the end of the process, so no exit-time destruction order matters.
    static Fixture& fixture = *new Fixture;
    XServer2& server = fixture.server;
    clearOutputs(server);
    clearOutputs(fixture.reference);
    clearOutputs(fixture.joined);
    SettingsForTests::set(server.debug, size > 0 && (data[0] & 16) != 0);

    const std::vector<Step> steps = decode(data, size);
    RecordingConnection connection(steps);
    const RequestOutcome outcome = serveRequest(server, connection);
    const std::vector<Receive>& receives = connection.receives;

    const Reading reading = readAsTheRulesDo(receives);
    const std::string& path = reading.path;

    RequestEnd expectedEnd;
    if (reading.complete) {
        expectedEnd = RequestEnd::complete;
    } else if (reading.headTooLong) {
        expectedEnd = RequestEnd::headTooLong;
    } else if (!receives.empty() && receives.back().result == 0) {
        expectedEnd = RequestEnd::peerClosed;
    } else if (!receives.empty() && receives.back().result < 0) {
        expectedEnd = RequestEnd::receiveFailed;
    } else {
        require(receives.size() == static_cast<std::size_t>(kReceiveLimit), "reading stopped early");
        expectedEnd = RequestEnd::tooManyReceives;
    }
    require(outcome.end == expectedEnd, "the reading ended otherwise");
    require(server.requestedURL.str() == path, "requested path differs");

    const ScriptedConnection& wire = connection.inner;
    require(outcome.replied && wire.sends == 1, "not one reply");
    require(wire.sendDeadline == ScriptedConnection::Clock::time_point() + milliseconds(5000),
            "reply deadline");
    require(outcome.sent == static_cast<int>(server.reply().size()), "send result");
    require(wire.sent == server.reply(), "the reply sent is not the one built");

    // The same bytes in other chunks give the same reply, path, end and values; only the
    // receive limit counts chunks.
    RecordingConnection joinedConnection(joinedChunks(steps));
    const RequestOutcome joinedOutcome = serveRequest(fixture.joined, joinedConnection);
    if (expectedEnd != RequestEnd::tooManyReceives) {
        require(joinedOutcome.end == outcome.end, "another end for the same bytes in other chunks");
        require(joinedConnection.inner.sent == wire.sent, "another reply for the same bytes in other chunks");
        require(fixture.joined.requestedURL.str() == path, "another path for the same bytes in other chunks");
        require(sameOutputs(fixture.joined, server), "other values set for the same bytes in other chunks");
    }

    if (expectedEnd == RequestEnd::tooManyReceives || expectedEnd == RequestEnd::headTooLong) {
        const RequestVerdict refusal = expectedEnd == RequestEnd::headTooLong ? RequestVerdict::headTooLong
                                                                              : RequestVerdict::tooManyPieces;
        require(wire.sent == refusalText(refusal), "a request past a limit answered otherwise");
        require(outcome.stillSending, "a request past a limit not read off to its end");
        require(outputsClear(server), "values set past a limit");
        return 0;
    }
    require(!outcome.stillSending, "a request within the limits read off to its end");

    // The header checks may refuse a request, which then sets nothing; they need a header line
    // that names them. A set request whose path runs past the bytes kept sets nothing.
    if (wire.sent == refusalText(RequestVerdict::hostRefused) ||
        wire.sent == refusalText(RequestVerdict::crossSiteRefused)) {
        const std::string lowered = inLowerCase(receives);
        const bool named = lowered.find("host:") != std::string::npos ||
                           lowered.find("origin:") != std::string::npos ||
                           lowered.find("sec-fetch-site:") != std::string::npos;
        require(named, "a request refused with no header to refuse it for");
        require(outputsClear(server), "a refused request set values");
        return 0;
    }
    if (path.starts_with("/set") && reading.pathCut) {
        require(wire.sent == refusalText(RequestVerdict::setTooLong), "a cut set path answered otherwise");
        require(outputsClear(server), "a cut set path set values");
        return 0;
    }

    const bool cut = expectedEnd == RequestEnd::receiveFailed && reading.dataSeen;
    fixture.reference.requestedURL = JString(path);
    SettingsForTests::set(fixture.reference.disableBrowserCaching, server.disableBrowserCaching.load());
    fixture.reference.buildReply(cut ? XServer2::ReplyFor::cutRequest : XServer2::ReplyFor::wholeRequest);
    require(wire.sent == fixture.reference.reply(), "another reply was chosen");
    if (path.starts_with("/set")) {
        require((wire.sent == "values set") == !cut, "a set request answered otherwise");
    }
    if (cut) {
        require(outputsClear(server), "a cut request set values");
    } else {
        require(sameOutputs(server, fixture.reference), "the values set differ");
    }
    return 0;
}
