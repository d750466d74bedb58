// The server's close as every kind of client sees it: curl, Python's http.client, a raw client
// that reads to the end of stream, a slow reader and headless Chromium each get every reply
// whole, with an orderly end of stream and never a reset, and the server's port keeps no
// TIME_WAIT socket however many connections it has closed.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "ClientSockets.h"
#include "RawClient.h"
#include "ServedPatch.h"
#include "ShellCommand.h"

namespace server_test {
namespace {

constexpr int kClientTimeoutSeconds = 60;  // every client command runs under timeout(1)

using Output = testing_support::CommandOutput;

Output run(const std::string& command) {
    return testing_support::runCommand(command, kClientTimeoutSeconds, true);
}

bool have(const std::string& program) { return testing_support::haveProgram(program); }

int count(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++n;
    }
    return n;
}

// What the clients of one row got: replies whole and in order, and anything else seen.
struct Tally {
    int whole = 0;
    int resets = 0;
    std::string other;  // the first thing that was neither
};

struct Fixture {
    int port;
    std::string page;  // the /h reply, header and body
    std::string body;  // its body
};

// A page well over the few bytes the slow reader takes at a time.
std::string pageTemplate() {
    std::string text = "<html><body><p id=\"v\">$i0 and $s0</p>\n";
    for (int line = 0; line < 30; ++line) {
        text += "<p>line " + std::to_string(line) + " of the page that every client reads whole</p>\n";
    }
    return text + "</body></html>\n";
}

Tally curl(const Fixture& f, int connections) {
    std::string command = "curl -sS --http0.9 --retry 5 --retry-connrefused --retry-delay 1 -w '|end|\\n'";
    for (int i = 0; i < connections; ++i) {
        command += " 'http://127.0.0.1:" + std::to_string(f.port) + "/h'";
    }
    const Output got = run(command);
    Tally t;
    t.whole = count(got.text, f.body + "|end|\n");
    t.resets = count(got.text, "reset");
    if (got.status != 0) {
        t.other = "curl ended with " + std::to_string(got.status) + ": " + got.text.substr(0, 300);
    }
    return t;
}

Tally python(const Fixture& f, int connections) {
    const std::string expected = ::testing::TempDir() + "whole_replies_" + std::to_string(f.port) + ".txt";
    const std::string script = ::testing::TempDir() + "whole_replies_" + std::to_string(f.port) + ".py";
    std::ofstream(expected, std::ios::binary) << f.body;
    std::ofstream(script)
        << "import http.client, sys, time\n"
           "port, count, expected = int(sys.argv[1]), int(sys.argv[2]), open(sys.argv[3], 'rb').read()\n"
           "for i in range(count):\n"
           "    for attempt in range(100):\n"
           "        try:\n"
           "            c = http.client.HTTPConnection('127.0.0.1', port, timeout=10)\n"
           "            c.request('GET', '/h')\n"
           "            break\n"
           "        except ConnectionRefusedError:\n"
           "            time.sleep(0.01)\n"
           "    try:\n"
           "        r = c.getresponse()\n"
           "        body = r.read()\n"
           "        rest = r.fp.read() if r.fp else b''\n"  // to the end of stream
           "        print('whole' if body == expected and not rest else 'other %r' % body[:80])\n"
           "    except ConnectionResetError:\n"
           "        print('reset')\n"
           "    c.close()\n";
    const Output got = run("python3 " + testing_support::shellPath(script) + " " + std::to_string(f.port) +
                           " " + std::to_string(connections) + " " + testing_support::shellPath(expected));
    Tally t;
    t.whole = count(got.text, "whole\n");
    t.resets = count(got.text, "reset\n");
    if (got.status != 0 || t.whole + t.resets != connections) {
        t.other = got.text.substr(0, 300);
    }
    return t;
}

Tally rawToEnd(const Fixture& f, int connections) {
    Tally t;
    for (int i = 0; i < connections; ++i) {
        const Exchange got = request(f.port, "GET /h HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
        if (got.reset) {
            ++t.resets;
        } else if (got.reply == f.page && !got.timedOut) {
            ++t.whole;
        } else if (t.other.empty()) {
            t.other = got.timedOut ? "timed out" : "got: " + got.reply.substr(0, 80);
        }
    }
    return t;
}

// Waits 300 ms before it reads, then reads 7 bytes at a time: the server has closed long
// before the reply is read, and the end of stream still comes after its last byte.
Tally slowReader(const Fixture& f, int connections) {
    Tally t;
    const std::string text = "GET /h HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    for (int i = 0; i < connections; ++i) {
        const int fd = connectClient(f.port);
        if (fd < 0 ||
            testing_support::sendBytes(fd, text.data(), text.size()) != static_cast<long>(text.size())) {
            t.other = "no connection";
            testing_support::closeSocket(fd);
            continue;
        }
        std::this_thread::sleep_for(300ms);
        testing_support::setReceiveTimeout(fd, 5000);
        std::string reply;
        char bytes[7];
        long n = 0;
        while ((n = testing_support::recvBytes(fd, bytes, sizeof bytes)) > 0) {
            reply.append(bytes, static_cast<size_t>(n));
        }
        if (n < 0 && testing_support::lastSocketError() == testing_support::kConnectionReset) {
            ++t.resets;
        } else if (n == 0 && reply == f.page) {
            ++t.whole;
        } else if (t.other.empty()) {
            t.other = n < 0 ? "timed out" : "got: " + reply.substr(0, 80);
        }
        testing_support::closeSocket(fd);
    }
    return t;
}

// The page as Chromium shows it; a reset would show its error page instead.
Tally chromium(const Fixture& f, int connections) {
    Tally t;
#ifdef _WIN32
    (void)f;
    (void)connections;
#else
    char profile[] = "/tmp/whole-replies-chromium-XXXXXX";
    if (::mkdtemp(profile) == nullptr) {
        t.other = "no profile folder";
        return t;
    }
    for (int i = 0; i < connections; ++i) {
        const Output dom = run(std::string("chromium --headless --disable-gpu --disable-quic --no-first-run "
                                           "--disable-background-networking --disable-component-update "
                                           "--disable-sync --user-data-dir=") +
                               profile + (::geteuid() == 0 ? " --no-sandbox" : "") +
                               " --dump-dom 'http://127.0.0.1:" + std::to_string(f.port) + "/h' 2>/dev/null");
        if (dom.text.find("ERR_CONNECTION_RESET") != std::string::npos) {
            ++t.resets;
        } else if (dom.status == 0 && dom.text.find("<p id=\"v\">0 and </p>") != std::string::npos &&
                   dom.text.find("line 29 of the page") != std::string::npos) {
            ++t.whole;
        } else if (t.other.empty()) {
            t.other = dom.text.substr(0, 300);
        }
    }
    run(std::string("rm -rf ") + profile);
#endif
    return t;
}

TEST(WholeRepliesTest, EveryClientGetsEveryReplyWholeAndThePortKeepsNoTimeWait) {
    ServedPatch served;
    ASSERT_TRUE(served.start());
    served.setTemplate(pageTemplate());
    ASSERT_TRUE(served.waitFor([&] {
        return request(served.port, "GET /h HTTP/1.0\r\n\r\n").reply.find("line 29") != std::string::npos;
    }));
    Fixture f{served.port, request(served.port, "GET /h HTTP/1.0\r\n\r\n").reply, ""};
    ASSERT_NE(f.page.find("\r\n\r\n"), std::string::npos);
    f.body = f.page.substr(f.page.find("\r\n\r\n") + 4);

    const struct {
        const char* name;
        const char* program;  // skipped when missing; nullptr: needs nothing
        std::function<Tally(const Fixture&, int)> client;
        int connections;
    } rows[] = {
        {"curl", "curl", curl, 50},
        {"python http.client", "python3", python, 50},
        {"raw client reading to the end of stream", nullptr, rawToEnd, 1000},
        {"slow reader", nullptr, slowReader, 5},
        {"headless chromium", "chromium", chromium, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (testing_support::kOnWindows && std::string(row.name) == "headless chromium") {
            testing_support::skipRow(row.name, "Linux only: a browser's run is not the Windows build's test");
            continue;
        }
        if (row.program != nullptr && !have(row.program)) {
            std::printf("skipped: %s is not installed\n", row.program);
            continue;
        }
        // The server's thread reads requests on its own; this thread only delivers what it
        // announces, meanwhile, as a host does.
        Tally got;
        std::atomic<bool> done{false};
        std::thread client([&] {
            got = row.client(f, row.connections);
            done = true;
        });
        served.waitFor([&] { return done.load(); }, std::chrono::seconds(2 * kClientTimeoutSeconds));
        client.join();
        EXPECT_EQ(got.whole, row.connections) << got.other;
        EXPECT_EQ(got.resets, 0);
        EXPECT_EQ(got.other, "");
        if (!testing_support::kOnWindows) {
            EXPECT_EQ(testing_support::timeWaitCount(served.port), 0);
        }
    }
    if (testing_support::kOnWindows) {
        testing_support::skipRow("no TIME_WAIT",
                                 "Linux only: the count is read from /proc; Windows keeps TIME_WAIT");
    }
}

}  // namespace
}  // namespace server_test
