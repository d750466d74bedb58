// Fuzz target: reads one request from a scripted connection of chunks, pauses, a close or a
// reset, and checks what the reading did against the request rules written out plainly, over
// what each receive was asked and gave: the deadline of each receive (a second for the first
// data, five seconds from the accept after it), the end of the reading (a line-break pair in
// any received byte, a close, a failed receive, the receive limit), the path taken from the
// text kept, the reply chosen and sent once, and the values set (none by a cut set request).
//
// Input: a list of steps, each a kind byte and its arguments:
//   kind % 8 = 0..3  a chunk of (next byte + 1) bytes taken from the input
//   kind % 8 = 4     next byte c, next byte n: one chunk of 40 n bytes c, or with kind bit 3
//                    n + 1 chunks of the one byte c
//   kind % 8 = 5     a pause of 20 ms times the next byte
//   kind % 8 = 6     the peer closes;  7: the peer resets
// Bit 4 of the first kind byte turns the server's debug lines on. A set request that names an
// HTTP version is complete only once its header lines have ended.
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
constexpr std::size_t kKeptLimit = 5000;  // the request text kept stays below this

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

// The text between the first blank and the next one, or the end.
std::string pathOf(const std::string& text) {
    const std::size_t blank = text.find(' ');
    if (blank == std::string::npos) {
        return "";
    }
    const std::size_t end = text.find(' ', blank + 1);
    return text.substr(blank + 1, end == std::string::npos ? std::string::npos : end - blank - 1);
}

// True when bytes hold the second of two line breaks in a row, counting on from run. Left out of
// the coverage feedback: a plain scan of every byte, it only slows the fuzzer.
#if defined(__clang__)
__attribute__((no_sanitize("coverage")))
#endif
bool completesPair(const std::string& bytes, int& run) {
    for (char c : bytes) {
        run = (c == '\r' || c == '\n') ? run + 1 : 0;
        if (run == 2) {
            return true;
        }
    }
    return false;
}

std::string upToZero(const std::string& bytes) { return bytes.substr(0, bytes.find('\0')); }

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

    Fixture() {
        JComponent::setDebugSink([](const JString&) {});
        for (XServer2* s : {&server, &reference}) {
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

// What the rules make of the receives: the path they read, whether data came at all, and
// whether the request was complete.
struct Reading {
    std::string path;
    bool dataSeen = false;
    bool complete = false;
};

// Walks the receives as the rules read them, checking each receive's deadline and size.
Reading readAsTheRulesDo(const std::vector<Receive>& receives) {
    std::string kept;
    Reading reading;
    std::string& path = reading.path;
    bool& dataSeen = reading.dataSeen;
    bool firstLeftOut = false;
    int run = 0;
    bool pairSeen = false;
    bool& complete = reading.complete;
    HeaderScan headers;  // checked against a model of its own by the headers fuzz target
    for (std::size_t k = 0; k < receives.size(); ++k) {
        const Receive& r = receives[k];
        require(!complete, "a receive after the request was complete");
        require(r.deadline == (dataSeen ? milliseconds(5000) : milliseconds(1000)), "receive deadline");
        require(r.result <= kReceiveSize, "receive result too large");
        if (r.result <= 0) {
            require(k + 1 == receives.size(), "a receive after a close or a failure");
            break;
        }
        if (kept.size() + r.bytes.size() < kKeptLimit) {
            kept += upToZero(r.bytes);
        } else if (!dataSeen) {
            firstLeftOut = true;
            path = pathOf(upToZero(r.bytes));
        }
        dataSeen = true;
        headers.take(r.bytes);
        pairSeen = completesPair(r.bytes, run) || pairSeen;
        // A set request that names a version is complete only once its header lines have ended.
        const std::string pathSoFar = firstLeftOut ? path : pathOf(kept);
        complete =
            pairSeen && (!pathSoFar.starts_with("/set") || !headers.versioned() || headers.blockEnded());
    }
    require(receives.size() <= static_cast<std::size_t>(kReceiveLimit), "more receives than the limit");
    if (!firstLeftOut) {
        path = pathOf(kept);
    }
    return reading;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Made once and kept to the end of the process, so no exit-time destruction order matters.
    static Fixture& fixture = *new Fixture;
    XServer2& server = fixture.server;
    clearOutputs(server);
    clearOutputs(fixture.reference);
    SettingsForTests::set(server.debug, size > 0 && (data[0] & 16) != 0);

    RecordingConnection connection(decode(data, size));
    const RequestOutcome outcome = serveRequest(server, connection);
    const std::vector<Receive>& receives = connection.receives;

    const Reading reading = readAsTheRulesDo(receives);
    const std::string& path = reading.path;
    const bool dataSeen = reading.dataSeen;
    const bool complete = reading.complete;

    RequestEnd expectedEnd;
    if (complete) {
        expectedEnd = RequestEnd::complete;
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
    if (expectedEnd == RequestEnd::tooManyReceives) {
        require(!outcome.replied && wire.sends == 0, "a reply past the receive limit");
        require(outputsClear(server), "values set past the receive limit");
        return 0;
    }
    require(outcome.replied && wire.sends == 1, "not one reply");
    require(wire.sendDeadline == ScriptedConnection::Clock::time_point() + milliseconds(5000),
            "reply deadline");
    require(outcome.sent == static_cast<int>(server.reply().size()), "send result");
    require(wire.sent == server.reply(), "the reply sent is not the one built");

    // The header checks may refuse a request, which then sets nothing; they need a header line
    // that names them, or a request too long to be sure of its headers.
    if (wire.sent == refusalText(RequestVerdict::hostRefused) ||
        wire.sent == refusalText(RequestVerdict::crossSiteRefused)) {
        const std::string lowered = inLowerCase(receives);
        const bool named = lowered.find("host:") != std::string::npos ||
                           lowered.find("origin:") != std::string::npos ||
                           lowered.find("sec-fetch-site:") != std::string::npos;
        require(named || lowered.size() >= 5000, "a request refused with no header to refuse it for");
        require(outputsClear(server), "a refused request set values");
        return 0;
    }

    const bool cut = expectedEnd == RequestEnd::receiveFailed && dataSeen;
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
