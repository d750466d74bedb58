// Real clients against the server: curl (bare replies need --http0.9) and Python's http.client
// against a patch in this process, and headless Chromium against the example patch run by
// patchhost.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

#include "RawClient.h"
#include "ServedPatch.h"

namespace server_test {
namespace {

constexpr int kClientTimeoutSeconds = 30;  // every client command runs under timeout(1)

struct Output {
    int status = -1;
    std::string text;
};

// Runs a shell command under timeout(1), capturing its standard output.
Output run(const std::string& command) {
    Output out;
    const std::string bounded =
        "timeout " + std::to_string(kClientTimeoutSeconds) + " " + command + " 2>/dev/null";
    FILE* pipe = ::popen(bounded.c_str(), "r");
    if (pipe == nullptr) {
        return out;
    }
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        out.text.append(buffer, n);
    }
    const int status = ::pclose(pipe);
    out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

bool have(const std::string& program) {
    return run("sh -c 'command -v " + program + "'").status == 0;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string url(int port, const std::string& path) {
    return "'http://127.0.0.1:" + std::to_string(port) + path + "'";
}

// The DOM that headless Chromium builds from the page at address, with a profile of its own.
Output chromiumDom(const std::string& address) {
    char profile[] = "/tmp/server-clients-chromium-XXXXXX";
    if (::mkdtemp(profile) == nullptr) {
        return {};
    }
    const Output dom = run(std::string("chromium --headless --disable-gpu --disable-quic --no-first-run "
                                       "--disable-background-networking --disable-component-update "
                                       "--disable-sync --user-data-dir=") +
                           profile + (::geteuid() == 0 ? " --no-sandbox" : "") + " --dump-dom " +
                           address);
    run(std::string("rm -rf ") + profile);
    return dom;
}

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
    const Output got = run("python3 " + file + " " + std::to_string(served.port));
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
    const Output got = run("python3 " + file + " " + std::to_string(served.port));
    EXPECT_EQ(got.status, 0);
    const std::string length = std::to_string(expected.size());
    EXPECT_EQ(got.text, "200 " + length + " " + length + "|" + expected);
}

// Chromium shows every paragraph: its DOM of this plain page is the page's own text.
TEST_F(LargePageTest, ChromiumShowsThePageWhole) {
    if (!have("chromium")) {
        GTEST_SKIP() << "chromium is not installed";
    }
    const Output dom = chromiumDom(url(served.port, "/h"));
    EXPECT_EQ(dom.status, 0);
    EXPECT_EQ(dom.text, expected + "\n");
}

// patchhost running a copy of the example patch on a free port, with its console on pipes.
class HostedExample {
public:
    explicit HostedExample(int port) {
        std::string patch = readFile(PM_SOURCE_DIR "/examples/served/served.json");
        replace(patch, "\"port\": 8080", "\"port\": " + std::to_string(port));
        replace(patch, "\"examples/served/page.html\"",
                "\"" PM_SOURCE_DIR "/examples/served/page.html\"");
        file = ::testing::TempDir() + "served_" + std::to_string(port) + ".json";
        std::ofstream(file) << patch;

        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
            return;
        }
        pid = ::fork();
        if (pid == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            const char* binary = PM_BINARY_DIR "/bin/patchhost";
            ::execl(binary, binary, file.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        console = in[1];
        printed = out[0];
    }

    ~HostedExample() {
        if (pid <= 0) {
            return;
        }
        (void)!::write(console, "quit\n", 5);
        ::close(console);
        int status = 0;
        for (int i = 0; i < 500 && ::waitpid(pid, &status, WNOHANG) == 0; ++i) {
            ::usleep(10000);
        }
        if (::waitpid(pid, &status, WNOHANG) == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
        ::close(printed);
    }

    // Reads what patchhost printed until text appears or the limit passes.
    bool waitPrinted(const std::string& text, int limitMs) {
        for (int waited = 0; waited < limitMs && lines.find(text) == std::string::npos; waited += 20) {
            pollfd wait{printed, POLLIN, 0};
            if (::poll(&wait, 1, 20) > 0) {
                char buffer[4096];
                ssize_t n = ::read(printed, buffer, sizeof buffer);
                if (n <= 0) {
                    break;
                }
                lines.append(buffer, static_cast<size_t>(n));
            }
        }
        return lines.find(text) != std::string::npos;
    }

    pid_t pid = -1;
    std::string lines;

private:
    static void replace(std::string& text, const std::string& from, const std::string& to) {
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    }
    std::string file;
    int console = -1;
    int printed = -1;
};

TEST(ServerExamplePatchTest, ChromiumShowsTheValuesThatSetRequestsChanged) {
    if (::access(PM_BINARY_DIR "/bin/patchhost", X_OK) != 0) {
        GTEST_SKIP() << "build/bin/patchhost is not built";
    }
    if (!have("chromium") || !have("curl")) {
        GTEST_SKIP() << "chromium or curl is not installed";
    }
    const int port = testing_support::freePort();
    HostedExample host(port);
    ASSERT_GT(host.pid, 0);
    const int probe = connectClient(port, std::chrono::milliseconds(10000));
    ASSERT_GE(probe, 0) << "patchhost did not listen";
    ::close(probe);  // an empty connection: answered with the help text, changes nothing

    const Output set = run(kCurl + "--http0.9 " + url(port, "/set?i0=42&i1=-7&r0=2.5&s0=hello"));
    EXPECT_EQ(set.text, "values set");
    EXPECT_TRUE(host.waitPrinted("show_string_0 string hello", 5000)) << host.lines;
    EXPECT_NE(host.lines.find("show_int_0 int 42"), std::string::npos) << host.lines;
    EXPECT_NE(host.lines.find("show_int_1 int -7"), std::string::npos) << host.lines;
    EXPECT_NE(host.lines.find("show_real_0 real 2.5"), std::string::npos) << host.lines;

    const Output dom = chromiumDom(url(port, "/h"));
    EXPECT_EQ(dom.status, 0);
    EXPECT_NE(dom.text.find("<td id=\"int_0\">42</td>"), std::string::npos) << dom.text;
    EXPECT_NE(dom.text.find("<td id=\"int_1\">-7</td>"), std::string::npos) << dom.text;
    EXPECT_NE(dom.text.find("<td id=\"real_0\">2.500000</td>"), std::string::npos) << dom.text;
    EXPECT_NE(dom.text.find("<td id=\"string_0\">hello</td>"), std::string::npos) << dom.text;
}

}  // namespace
}  // namespace server_test
