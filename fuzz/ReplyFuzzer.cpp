// Fuzz target: builds the reply for an arbitrary requested path, and checks it against the
// rules written out plainly: the page with its length, the XML reply, the value lists, the
// help text, and for a set request the exact announcements, seen by a linked recorder.
//
// Input: the path is the text up to the first zero byte.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../tests/support/SettingsForTests.h"
#include "JComponent.h"
#include "JPatch.h"
#include "XServer2.h"

namespace {

// Ten indexes of three kinds share these outputs: index k of the integers is output 3k, of the
// reals 3k + 1, of the strings 3k + 2. So "r4=" in a query is announced on output 13.
constexpr int kSettable = 30;  // outputs 0 .. 29 carry the values a set request can change

// Aborts rather than returns, so the fuzzer, or a corpus replay, stops at the input that broke the
// rule.
void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "reply fuzzer: %s\n", what);
        std::abort();
    }
}

// What a linked module fetched during one announcement.
struct Arrival {
    int output = 0;
    int intValue = 0;
    double realValue = 0;
    std::string text;
};

// The far end of the server's links: each announcement calls engine, which fetches the value over
// the link and appends it to arrivals, so order and repeats are kept for checkAnnouncements.
class Recorder : public JAddObj {
public:
    explicit Recorder(XServer2& server) {
        inputCount = kSettable;
        // Input n takes the type of the server's output n, so that equal numbers can be connected.
        // The server must therefore exist before the recorder.
        for (int n = 0; n < kSettable; ++n) {
            types.push_back(server.outputType(n));
        }
    }
    const char* className() const override { return "Recorder"; }
    JObject* clone() const override { return new Recorder(*this); }
    JString inputTag(int n) override { return JString("in" + std::to_string(n)); }
    int inputType(int n) override { return types[static_cast<size_t>(n)]; }
    void engine(int n, JLinkObj& link) override {
        // Only the field of the fetched kind is filled. The others keep their defaults, as they do
        // in expectedArrivals, which lets same() compare whole records.
        Arrival arrival;
        arrival.output = n;
        if (n % 3 == 0) {
            link.access(JIntegerData(arrival.intValue));
        }
        if (n % 3 == 1) {
            link.access(JRealData(arrival.realValue));
        }
        if (n % 3 == 2) {
            JString text;
            link.access(JStringData(text));
            arrival.text = text.str();
        }
        arrivals.push_back(arrival);
    }
    std::vector<int> types;
    std::vector<Arrival> arrivals;
};

// The patch takes over both modules; server and recorder only point into it. The three lists hold
// the expected replies to "/i", "/r" and "/s", made once because the server's inputs keep their
// values from run to run.
struct Fixture {
    JPatch patch;
    XServer2* server = nullptr;
    Recorder* recorder = nullptr;
    std::string ints, reals, strings;

    Fixture() {
        JComponent::setDebugSink({});  // the template's unknown reference reports once
        server = static_cast<XServer2*>(patch.addModule("server", std::make_unique<XServer2>()));
        recorder = static_cast<Recorder*>(patch.addModule("recorder", std::make_unique<Recorder>(*server)));
        for (int n = 0; n < kSettable; ++n) {
            patch.connect(server, n, recorder, n);
        }
        server->templateText = JString("<p>$i0 $r1 $s2 100% $x</p>");
        server->compileTemplate();
        char text[64];
        for (int i = 0; i < 10; ++i) {
            // The values cover both signs: integers run from -5 to 9999994, reals from -1.000000
            // to 1.250000. Each string has a comma of its own, so the list begins "s,0,s,1" and
            // the expected reply has no escaping.
            server->inInts[i] = i * 1111111 - 5;
            server->inReals[i] = i * 0.25 - 1;
            server->inStrings[i] = JString("s," + std::to_string(i));
            const char* comma = i > 0 ? "," : "";
            std::snprintf(text, sizeof text, "%s%d", comma, server->inInts[i]);
            ints += text;
            std::snprintf(text, sizeof text, "%s%f", comma, server->inReals[i]);
            reals += text;
            strings += comma + server->inStrings[i].str();
        }
    }
};

int clampedInt(const char* text) {
    // Text without a leading number gives 0, and strtoll stops at its own limits when the digits
    // overflow, so the clamp below holds for any length: "99999999999" becomes 2147483647.
    long long value = std::strtoll(text, nullptr, 10);
    if (value < INT32_MIN) {
        return INT32_MIN;
    }
    if (value > INT32_MAX) {
        return INT32_MAX;
    }
    return static_cast<int>(value);
}

// The announcements a set request makes, from its query split at every "&".
std::vector<Arrival> expectedArrivals(const std::string& path) {
    std::vector<Arrival> expected;
    size_t query = path.find('?');
    if (query == std::string::npos) {
        return expected;
    }
    size_t start = query + 1;
    // With "&" as the last character, start equals the path's size. That is still a valid place
    // for substr, which gives an empty item that announces nothing.
    while (start <= path.size()) {
        size_t end = path.find('&', start);
        std::string item = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Exactly one digit is taken as the index: "i1=5" counts, while "i10=5" is passed over
        // because its third character is not "=".
        if (item.size() >= 3 && item[1] >= '0' && item[1] <= '9' && item[2] == '=') {
            int index = item[1] - '0';
            // An empty value, as in "i0=&i1=5", meets the "&" at once and is read as 0, so it
            // still counts as an announcement.
            const char* value = path.c_str() + start + 3;  // an atoi / atof reads past the item
            Arrival arrival;
            if (item[0] == 'i') {
                arrival.output = 3 * index;
                arrival.intValue = clampedInt(value);
                expected.push_back(arrival);
            } else if (item[0] == 'r') {
                arrival.output = 3 * index + 1;
                arrival.realValue = std::strtod(value, nullptr);
                expected.push_back(arrival);
            } else if (item[0] == 's') {
                arrival.output = 3 * index + 2;
                // A string value keeps at most its first 99 characters; an empty one, "s0=", is
                // announced as empty text.
                arrival.text = item.substr(3, 99);
                expected.push_back(arrival);
            }
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return expected;
}

// The same bits, so that a NaN matches a NaN and -0 does not match 0.
bool same(const Arrival& a, const Arrival& b) {
    return a.output == b.output && a.intValue == b.intValue &&
           std::bit_cast<std::uint64_t>(a.realValue) == std::bit_cast<std::uint64_t>(b.realValue) &&
           a.text == b.text;
}

// A page reply: the status line, the length and type of the body, the body the template gave.
void checkPage(XServer2& server, const std::string& reply) {
    std::string body(server.page());
    if (server.disableBrowserCaching) {
        require(reply.find("<META HTTP-EQUIV") != std::string::npos, "no-cache block missing");
    }
    size_t bodyStart = reply.find("\r\n\r\n");
    require(bodyStart != std::string::npos, "page without headers");
    std::string headers = reply.substr(0, bodyStart + 4);
    // The length is counted from the reply itself, so the header must cover everything after the
    // blank line, the no-cache block included: the exact comparison below leaves no room for that
    // block among the headers.
    size_t bodyLength = reply.size() - headers.size();
    require(headers == "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(bodyLength) +
                           "\r\nContent-Type: text/html\r\n\r\n",
            "page headers or length differ");
    // Only the end of the reply is compared, as the no-cache block may come before the page.
    require(reply.compare(reply.size() - body.size(), body.size(), body) == 0, "page body differs");
}

void checkAnnouncements(const std::vector<Arrival>& seen, const std::vector<Arrival>& expected) {
    // Must come first: it keeps expected[k] in range below.
    require(seen.size() == expected.size(), "number of announcements differs");
    for (size_t k = 0; k < seen.size(); ++k) {
        require(same(seen[k], expected[k]), "announcement differs");
    }
}

// The help text, which names the path as literal HTML.
void checkHelp(const std::string& path, const std::string& reply) {
    std::string shown;
    // Each character is replaced once, so the "&" of an entity is not escaped again: "<&" is shown
    // as "&lt;&amp;".
    for (char c : path) {
        const char* entity = c == '&'    ? "&amp;"
                             : c == '<'  ? "&lt;"
                             : c == '>'  ? "&gt;"
                             : c == '"'  ? "&quot;"
                             : c == '\'' ? "&#39;"
                                         : nullptr;
        shown += entity != nullptr ? std::string(entity) : std::string(1, c);
    }
    require(reply ==
                "nothing requested: i ==> requests ints, r ==> requests reals, s ==> "
                "requests strings<br>Requested URL was '" +
                    shown + "'<br>",
            "help text differs");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Made once and kept to the end of the process, so no exit-time destruction order matters.
    static Fixture& fixture = *new Fixture;
    XServer2& server = *fixture.server;

    const char* chars = reinterpret_cast<const char*>(data);
    // The input has no closing zero of its own, so the search for one is bounded by size, and an
    // empty input's pointer is not read at all.
    std::string path = size > 0 ? std::string(chars, strnlen(chars, size)) : std::string();
    for (int i = 0; i < 10; ++i) {
        // All runs share one server. Clearing what an earlier set request left, and the recorder
        // below, keeps a run from depending on the inputs before it.
        server.outInts[i] = 0;
        server.outReals[i] = 0;
        server.outStrings[i] = JString();
    }
    server.pageChanged();
    fixture.recorder->arrivals.clear();
    // The size counts bytes after the first zero too, so one path can be tried both ways: "/h"
    // alone leaves caching on, "/h" and a zero byte turn it off.
    SettingsForTests::set(server.disableBrowserCaching, size % 2 == 1);

    server.requestedURL = JString(path);
    server.buildReply();
    const std::string reply = server.reply();

    // A prefix is enough here and for "/set", while the lists need the whole path: "/hello" is a
    // page, but "/xy" and "/se" get the help text.
    if (path.rfind("/h", 0) == 0) {
        checkPage(server, reply);
    } else if (path == "/x") {
        require(reply.size() == 207 && reply.ends_with("\r\n0\r\n\r\n"), "xml reply differs");
    } else if (path == "/i") {
        require(reply == fixture.ints, "integer list differs");
    } else if (path == "/r") {
        require(reply == fixture.reals, "real list differs");
    } else if (path == "/s") {
        require(reply == fixture.strings, "string list differs");
    } else if (path == "/a") {
        require(reply == fixture.ints + "," + fixture.reals + "," + fixture.strings, "list of all differs");
    } else if (path.rfind("/set", 0) == 0) {
        require(reply == "values set", "set reply differs");
        checkAnnouncements(fixture.recorder->arrivals, expectedArrivals(path));
    } else {
        checkHelp(path, reply);
    }
    // Holds even when the query looks like a set request: "/i?i0=5" gets the help text and must
    // announce nothing.
    if (path.rfind("/set", 0) != 0) {
        require(fixture.recorder->arrivals.empty(), "announcement outside a set request");
    }
    return 0;
}
