// Real clients against the server: curl (bare replies need --http0.9) and Python's http.client
// against a patch in this process, and headless Chromium against patches run by patchhost: the
// example patch, and a page of another site that tries to set values.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ClientSockets.h"
#include "JServerAdmission.h"
#include "PatchhostProcess.h"
#include "RawClient.h"
#include "ServedPatch.h"
#include "ShellCommand.h"
#include "TempFolder.h"

namespace server_test {
namespace {

constexpr int kClientTimeoutSeconds = 30;  // every client command runs under timeout(1)

using Output = testing_support::CommandOutput;

Output run(const std::string& command) {
    return testing_support::runCommand(command, kClientTimeoutSeconds, false);
}

bool have(const std::string& program) { return testing_support::haveProgram(program); }

[[maybe_unused]] std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string url(int port, const std::string& path) {
    return "'http://127.0.0.1:" + std::to_string(port) + path + "'";
}

#ifndef _WIN32
// The DOM that headless Chromium builds from the page at address, with a profile of its own;
// flags are more of Chromium's options.
Output chromiumDom(const std::string& address, const std::string& flags = "") {
    const testing_support::TempFolder profile("server-clients-chromium");
    return run(std::string("chromium --headless --disable-gpu --disable-quic --no-first-run "
                           "--disable-background-networking --disable-component-update "
                           "--disable-sync --virtual-time-budget=5000 --user-data-dir=") +
               profile.path().string() + (::geteuid() == 0 ? " --no-sandbox" : "") + " " + flags +
               " --dump-dom " + address);
}
#endif

// curl, retrying a refused connection: the server does not listen while it serves, and a
// reply read by its Content-Length can let curl come back before it listens again.
const std::string kCurl = "curl -sS --retry 5 --retry-connrefused --retry-delay 1 ";

const std::string kXmlBody =
    "<?xml version=\"1.0\"?>\n<methodResponse>\n<params>\n"
    "<param><value><string></string></value></param>\n</params>\n</methodResponse>\n";

class ServerClientsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(served.start());
        served.setTemplate("<p>$i0 $r0 $s0</p>");
        for (int i = 0; i < Driver::kIntCount; ++i) {
            served.setInputInt(i, i);
        }
        served.probe->clear();
    }
    ServedPatch served;
};

TEST_F(ServerClientsTest, CurlGetsEveryKindOfReplyWithoutError) {
    if (!have("curl")) {
        GTEST_SKIP() << "curl is not installed";
    }
    const Output values = run(kCurl + "--http0.9 " + url(served.port, "/i"));
    EXPECT_EQ(values.status, 0);
    EXPECT_EQ(values.text, "0,1,2,3,4,5,6,7,8,9");

    // A set request: the reply arrives whole, and the close that follows is no reset (curl
    // would fail with "connection reset" if the request's header lines were left unread).
    const Output set = run(kCurl + "--http0.9 " + url(served.port, "/set?i0=42&r0=2.5&s0=hi"));
    EXPECT_EQ(set.status, 0);
    EXPECT_EQ(set.text, "values set");
    EXPECT_EQ(served.announcements(), (std::vector<std::string>{"0=42", "1=2.5", "2=hi"}));

    const Output page = run(kCurl + "-i " + url(served.port, "/h"));
    EXPECT_EQ(page.status, 0);
    EXPECT_EQ(page.text,
              "HTTP/1.1 200 OK\r\nContent-Length: 21\r\nContent-Type: text/html\r\n\r\n"
              "<p>42 2.500000 hi</p>");

    const Output xml = run(kCurl + url(served.port, "/x"));
    EXPECT_EQ(xml.status, 0);
    EXPECT_EQ(xml.text, kXmlBody);

    // Without --http0.9 curl refuses a bare reply: the README says so.
    EXPECT_NE(run(kCurl + url(served.port, "/i")).status, 0);
    ASSERT_TRUE(served.waitListening());
}

TEST_F(ServerClientsTest, PythonHttpClientReadsThePageAndTheXml) {
    if (!have("python3")) {
        GTEST_SKIP() << "python3 is not installed";
    }
    // A client that reads a page by its Content-Length may come back before the server listens
    // again (it serves one client at a time): it is refused and retries, as a browser would.
    const std::string script =
        "import http.client, sys, time\n"
        "def fetch(path):\n"
        "    for attempt in range(50):\n"
        "        try:\n"
        "            c = http.client.HTTPConnection('127.0.0.1', int(sys.argv[1]), timeout=10)\n"
        "            c.request('GET', path)\n"
        "            return c\n"
        "        except ConnectionRefusedError:\n"
        "            time.sleep(0.02)\n"
        "    raise SystemExit('refused 50 times')\n"
        "for path in ('/h', '/x'):\n"
        "    c = fetch(path)\n"
        "    r = c.getresponse()\n"
        "    sys.stdout.write('%d %s|%s|' % (r.status, r.getheader('Content-Type'), r.read().decode()))\n"
        "    c.close()\n";
    const std::string file =
        ::testing::TempDir() + "server_clients_test_" + std::to_string(served.port) + ".py";
    std::ofstream(file) << script;
    const Output got = run("python3 " + testing_support::shellPath(file) + " " + std::to_string(served.port));
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.text, "200 text/html|<p>0 0.000000 </p>|200 text/xml|" + kXmlBody + "|");
}

// A real page: about 50 KB from 1000 references to values of every kind and length (reals
// up to 1e300, strings up to 150 characters), each in its own paragraph.
class LargePageTest : public ::testing::Test {
protected:
    static constexpr int kReferences = 1000;

    void SetUp() override {
        ASSERT_TRUE(served.start());
        std::string text = "<html><head><title>large</title></head><body>";
        expected = text;
        {
            std::lock_guard<JCriticalSection> guard(served.server->tableLock);
            for (int i = 0; i < XServer2::kValueCount; ++i) {
                served.server->outInts[i] = -21474836 * i;
                served.server->outReals[i] = i % 25 == 0 ? 1e300 : i * 1e9 + 0.125;
                served.server->outStrings[i] =
                    JString(std::string(static_cast<size_t>(i * 3 / 2), static_cast<char>('a' + i % 26)));
            }
            for (int k = 0; k < kReferences; ++k) {
                const int index = k * 7 % XServer2::kValueCount;
                const char kind = "irs"[k % 3];
                const std::string id = "<p id=\"p" + std::to_string(k) + "\">";
                text += id + "$" + kind + std::to_string(index) + "</p>";
                char value[400];
                if (kind == 'i') {
                    std::snprintf(value, sizeof value, "%d", served.server->outInts[index]);
                } else if (kind == 'r') {
                    std::snprintf(value, sizeof value, "%f", served.server->outReals[index]);
                } else {
                    std::snprintf(value, sizeof value, "%s", served.server->outStrings[index].c_str());
                }
                expected += id + value + "</p>";
            }
        }
        text += "</body></html>";
        expected += "</body></html>";
        ASSERT_GT(expected.size(), 50000u);
        served.setTemplate(text);
        ASSERT_EQ(served.server->variableTypes.size(), static_cast<size_t>(kReferences));
    }

    ServedPatch served;
    std::string expected;
};

TEST_F(LargePageTest, CurlGetsThePageWhole) {
    if (!have("curl")) {
        GTEST_SKIP() << "curl is not installed";
    }
    const Output page = run(kCurl + "-i " + url(served.port, "/h"));
    EXPECT_EQ(page.status, 0);
    EXPECT_EQ(page.text, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(expected.size()) +
                             "\r\nContent-Type: text/html\r\n\r\n" + expected);
}

TEST_F(LargePageTest, PythonHttpClientReadsThePageWhole) {
    if (!have("python3")) {
        GTEST_SKIP() << "python3 is not installed";
    }
    const std::string script =
        "import http.client, sys\n"
        "c = http.client.HTTPConnection('127.0.0.1', int(sys.argv[1]), timeout=10)\n"
        "c.request('GET', '/h')\n"
        "r = c.getresponse()\n"
        "body = r.read()\n"
        "sys.stdout.write('%d %s %d|' % (r.status, r.getheader('Content-Length'), len(body)))\n"
        "sys.stdout.flush()\n"
        "sys.stdout.buffer.write(body)\n";
    const std::string file =
        ::testing::TempDir() + "server_large_page_" + std::to_string(served.port) + ".py";
    std::ofstream(file) << script;
    const Output got = run("python3 " + testing_support::shellPath(file) + " " + std::to_string(served.port));
    EXPECT_EQ(got.status, 0);
    const std::string length = std::to_string(expected.size());
    EXPECT_EQ(got.text, "200 " + length + " " + length + "|" + expected);
}

// Chromium shows every paragraph: its DOM of this plain page is the page's own text.
TEST_F(LargePageTest, ChromiumShowsThePageWhole) {
    PM_LINUX_ONLY("a browser's run is not the Windows build's test");
#ifndef _WIN32
    if (!have("chromium")) {
        GTEST_SKIP() << "chromium is not installed";
    }
    const Output dom = chromiumDom(url(served.port, "/h"));
    EXPECT_EQ(dom.status, 0);
    EXPECT_EQ(dom.text, expected + "\n");
#endif
}

[[maybe_unused]] void replace(std::string& text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

// Reads patchhost's debug lines (standard error) until count of them hold text, or the limit
// passes; how many did.
[[maybe_unused]] int debugLinesWith(PatchhostProcess& host, const std::string& text, int count,
                                    std::chrono::milliseconds limit = 5000ms) {
    int found = 0;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (found < count) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        const std::optional<std::string> line = host.errLine(std::max(left, 0ms));
        if (!line) {
            break;
        }
        found += line->find(text) != std::string::npos ? 1 : 0;
    }
    return found;
}

#ifndef _WIN32
// Why a test of Chromium against patchhost cannot run here, or "": it needs the build's
// patchhost, chromium and the program other.
std::string whyChromiumCannotRun(const std::string& other) {
    if (::access(patchhostProgram().c_str(), X_OK) != 0) {
        return "build/bin/patchhost is not built";
    }
    if (!have("chromium") || !have(other)) {
        return "chromium or " + other + " is not installed";
    }
    return "";
}

// A patch whose server, with its debug lines on, serves a page whose script sets int_2 to 7.
std::string selfSettingPatch(int port) {
    return "{\"modules\": [{\"name\": \"server\", \"class\": \"XServer2\", \"content\": {\"port\": " +
           std::to_string(port) +
           "}, \"properties\": {\"synchOutputsWithInputs\": \"off\", \"debug\": \"on\"}}],\n"
           " \"start\": [[\"server.templateText\", \"<p>$i2</p><script>fetch('/set?i2=7')"
           ".catch(function () {});</script>\"], [\"server.readInput\", 1]]}\n";
}

// Something listens on each port (within ten seconds).
void expectListening(std::initializer_list<int> ports) {
    for (const int listening : ports) {
        const int probe = connectClient(listening, std::chrono::milliseconds(10000));
        ASSERT_GE(probe, 0) << "nothing listens on port " << listening;
        testing_support::closeSocket(probe);
    }
}

// The server's outputs int_0, int_1 and int_2, as the console gets them.
std::vector<std::string> firstInts(PatchhostProcess& host) {
    host.write("get server.int_0\nget server.int_1\nget server.int_2\n");
    std::vector<std::string> values(3);
    for (std::string& value : values) {
        value = host.outLine().value_or("(none)");
    }
    return values;
}
#endif

TEST(ServerExamplePatchTest, ChromiumShowsTheValuesThatSetRequestsChanged) {
    PM_LINUX_ONLY("a browser's run is not the Windows build's test");
#ifndef _WIN32
    if (const std::string why = whyChromiumCannotRun("curl"); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const int port = testing_support::freePort();
    std::string patch = readFile(PM_SOURCE_DIR "/examples/served/served.json");
    replace(patch, "\"port\": 8080", "\"port\": " + std::to_string(port));
    replace(patch, "\"examples/served/page.html\"", "\"" PM_SOURCE_DIR "/examples/served/page.html\"");
    PatchhostProcess host({writeScratchFile("served.json", patch)});
    const int probe = connectClient(port, std::chrono::milliseconds(10000));
    ASSERT_GE(probe, 0) << "patchhost did not listen";
    testing_support::closeSocket(probe);  // an empty connection: answered with the help text, changes nothing

    const Output set = run(kCurl + "--http0.9 " + url(port, "/set?i0=42&i1=-7&r0=2.5&s0=hello"));
    EXPECT_EQ(set.text, "values set");
    EXPECT_EQ(host.outLinesUntil("show_string_0 string hello"),
              (std::vector<std::string>{"show_int_0 int 42", "show_int_1 int -7", "show_real_0 real 2.5"}));

    const Output dom = chromiumDom(url(port, "/h"));
    EXPECT_EQ(dom.status, 0);
    EXPECT_NE(dom.text.find("<td id=\"int_0\">42</td>"), std::string::npos) << dom.text;
    EXPECT_NE(dom.text.find("<td id=\"int_1\">-7</td>"), std::string::npos) << dom.text;
    EXPECT_NE(dom.text.find("<td id=\"real_0\">2.500000</td>"), std::string::npos) << dom.text;
    EXPECT_NE(dom.text.find("<td id=\"string_0\">hello</td>"), std::string::npos) << dom.text;
#endif
}

#ifndef _WIN32
// A plain web server of another site on this machine: python3's http.server on loopback,
// serving folder.
class OtherSite {
public:
    OtherSite(int port, const std::string& folder) {
        pid = ::fork();
        if (pid == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            const std::string portText = std::to_string(port);
            ::execlp("python3", "python3", "-m", "http.server", portText.c_str(), "--bind", "127.0.0.1",
                     "--directory", folder.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~OtherSite() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }
    pid_t pid = -1;
};
#endif

// A page of another site (localhost on another port is another site than 127.0.0.1) sends a
// script's request and an image's to the server's set path: both reach the server and set
// nothing. The server's own page sets a value with its script, as before.
TEST(ServerBrowserTest, ChromiumPagesOfOtherSitesSetNothing) {
    PM_LINUX_ONLY("a browser's run is not the Windows build's test");
#ifndef _WIN32
    if (const std::string why = whyChromiumCannotRun("python3"); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const int port = testing_support::freePort();
    const int otherPort = testing_support::freePort();
    const std::string server = "http://127.0.0.1:" + std::to_string(port);

    PatchhostProcess host({writeScratchFile("cross_site.json", selfSettingPatch(port))});

    char folder[] = "/tmp/server-other-site-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    // One request after the other: the server serves one client at a time, and a refused
    // connection would leave the values untouched for the wrong reason.
    std::ofstream(std::string(folder) + "/index.html")
        << "<html><body><script>\n"
           "fetch('"
        << server
        << "/set?i0=5', {mode: 'no-cors'}).catch(function () {})\n"
           "  .finally(function () {\n"
           "    var img = document.createElement('img');\n"
           "    img.onload = img.onerror = function () { document.title = 'sent'; };\n"
           "    img.src = '"
        << server
        << "/set?i1=6';\n"
           "    document.body.appendChild(img);\n"
           "  });\n"
           "</script></body></html>\n";
    OtherSite other(otherPort, folder);
    ASSERT_GT(other.pid, 0);
    ASSERT_NO_FATAL_FAILURE(expectListening({port, otherPort}));

    const Output attack = chromiumDom("'http://localhost:" + std::to_string(otherPort) + "/'");
    EXPECT_EQ(attack.status, 0);
    EXPECT_NE(attack.text.find("<title>sent</title>"), std::string::npos) << attack.text;
    EXPECT_EQ(debugLinesWith(host, "values not set: cross-site request refused", 2), 2);

    const Output own = chromiumDom("'" + server + "/h'");
    EXPECT_EQ(own.status, 0);
    EXPECT_EQ(debugLinesWith(host, "values set", 1), 1);
    EXPECT_EQ(firstInts(host), (std::vector<std::string>{"0", "0", "7"}));
    run(std::string("rm -rf ") + folder);
#endif
}

// Bound to every address with no key, a server is open to every page that can reach it: the
// host and origin checks are what is left. Chromium, with names of its own made to point at
// this machine (as a site can point a name of its own at any address): a page of another site
// sends set requests that carry its origin, and a name that is not the machine's reads the
// page. Both are refused; the server's own page, opened by the machine's own name, sets.
TEST(ServerBrowserTest, ChromiumUnderAWildcardBindMeetsTheHostAndOriginChecks) {
    PM_LINUX_ONLY("a browser's run is not the Windows build's test");
#ifndef _WIN32
    if (const std::string why = whyChromiumCannotRun("python3"); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const std::vector<std::string> names = JServerAdmission::machineNames();
    if (names.empty() || names.front() == "localhost") {
        GTEST_SKIP() << "the machine names itself nothing but localhost";
    }
    const std::string& machine = names.front();
    const int port = testing_support::freePort();
    const int otherPort = testing_support::freePort();
    const std::string server = "http://" + machine + ":" + std::to_string(port);
    const std::string resolving = "--host-resolver-rules='MAP " + machine +
                                  " 127.0.0.1, MAP evil.test 127.0.0.1, MAP rebound.test 127.0.0.1'";

    PatchhostProcess host({"--bind", "0.0.0.0", "--set-key", "none",
                           writeScratchFile("wildcard.json", selfSettingPatch(port))});

    char folder[] = "/tmp/server-other-site-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    // Two ways a page sends a request that carries its origin, one after the other.
    std::ofstream(std::string(folder) + "/index.html")
        << "<html><body><script>\n"
           "fetch('"
        << server << "/set?i0=5', {mode: 'cors'}).catch(function () {})\n"
        << "  .then(function () { return fetch('" << server
        << "/set?i1=6', {method: 'POST', mode: 'no-cors'}); }).catch(function () {})\n"
           "  .finally(function () { document.title = 'sent'; });\n"
           "</script></body></html>\n";
    OtherSite other(otherPort, folder);
    ASSERT_GT(other.pid, 0);
    ASSERT_NO_FATAL_FAILURE(expectListening({port, otherPort}));

    const Output attack = chromiumDom("'http://evil.test:" + std::to_string(otherPort) + "/'", resolving);
    EXPECT_EQ(attack.status, 0);
    EXPECT_NE(attack.text.find("<title>sent</title>"), std::string::npos) << attack.text;
    EXPECT_EQ(debugLinesWith(host, "values not set: cross-site request refused", 2), 2);

    // The bare refusal is an error page to a browser on this port: the page's script never runs.
    const Output rebound = chromiumDom("'http://rebound.test:" + std::to_string(port) + "/h'", resolving);
    EXPECT_EQ(debugLinesWith(host, "request refused: host not allowed", 1), 1);
    EXPECT_EQ(rebound.text.find("fetch('/set?i2=7')"), std::string::npos) << rebound.text;

    const Output own = chromiumDom("'" + server + "/h'", resolving);
    EXPECT_EQ(own.status, 0);
    EXPECT_EQ(debugLinesWith(host, "values set", 1), 1);
    EXPECT_EQ(firstInts(host), (std::vector<std::string>{"0", "0", "7"}));
    run(std::string("rm -rf ") + folder);
#endif
}

}  // namespace
}  // namespace server_test
