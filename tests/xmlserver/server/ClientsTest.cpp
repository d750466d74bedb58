// Real clients against the server: curl (bare replies need --http0.9) and Python's http.client
// against a patch in this process, and headless Chromium against patches run by patchhost: the
// example patch, and a page of another site that tries to set values.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

void replace(std::string& text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

// patchhost running a patch file, with its console on pipes and its debug lines (standard
// error) in a file.
class Patchhost {
public:
    Patchhost(const std::string& patchText, const std::string& name) {
        file = ::testing::TempDir() + name + ".json";
        errors = ::testing::TempDir() + name + ".err";
        std::ofstream(file) << patchText;

        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
            return;
        }
        pid = ::fork();
        if (pid == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (err >= 0) {
                ::dup2(err, 2);
            }
            const char* binary = PM_BINARY_DIR "/bin/patchhost";
            ::execl(binary, binary, file.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        console = in[1];
        printed = out[0];
    }

    ~Patchhost() {
        if (pid <= 0) {
            return;
        }
        command("quit");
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

    void command(const std::string& line) {
        const std::string text = line + "\n";
        (void)!::write(console, text.data(), text.size());
    }

    // Reads what patchhost printed until text appears or the limit passes.
    bool waitPrinted(const std::string& text, int limitMs) {
        for (int waited = 0; waited < limitMs && lines.find(text) == std::string::npos; waited += 20) {
            if (!readSome(20)) {
                break;
            }
        }
        return lines.find(text) != std::string::npos;
    }

    // The current values of module's outputs tags, read with the console's get, one line each.
    std::string values(const std::string& module, const std::vector<std::string>& tags) {
        lines.clear();
        for (const std::string& tag : tags) {
            command("get " + module + "." + tag);
        }
        for (int waited = 0; waited < 5000 && std::count(lines.begin(), lines.end(), '\n') <
                                                  static_cast<std::ptrdiff_t>(tags.size());
             waited += 20) {
            if (!readSome(20)) {
                break;
            }
        }
        return lines;
    }

    // How often text stands in the debug lines, waiting until it stands count times or the
    // limit passes.
    int waitDebug(const std::string& text, int count, int limitMs) {
        int found = 0;
        for (int waited = 0; waited <= limitMs; waited += 20) {
            const std::string all = readFile(errors);
            found = 0;
            for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) {
                ++found;
            }
            if (found >= count) {
                break;
            }
            ::usleep(20000);
        }
        return found;
    }

    pid_t pid = -1;
    std::string lines;

private:
    // Appends what patchhost prints within waitMs; false once its output has ended.
    bool readSome(int waitMs) {
        pollfd wait{printed, POLLIN, 0};
        if (::poll(&wait, 1, waitMs) > 0) {
            char buffer[4096];
            const ssize_t n = ::read(printed, buffer, sizeof buffer);
            if (n <= 0) {
                return false;
            }
            lines.append(buffer, static_cast<size_t>(n));
        }
        return true;
    }

    std::string file;
    std::string errors;
    int console = -1;
    int printed = -1;
};

// Headless Chromium's DOM of a page once it has loaded and its scripts had time to run.
Output chromiumDom(const std::string& address) {
    char profile[] = "/tmp/server-clients-chromium-XXXXXX";
    if (::mkdtemp(profile) == nullptr) {
        return {};
    }
    const Output dom = run(std::string("chromium --headless --disable-gpu --disable-quic --no-first-run "
                                       "--disable-background-networking --disable-component-update "
                                       "--disable-sync --virtual-time-budget=5000 --user-data-dir=") +
                           profile + (::geteuid() == 0 ? " --no-sandbox" : "") + " --dump-dom " + address);
    run(std::string("rm -rf ") + profile);
    return dom;
}

TEST(ServerExamplePatchTest, ChromiumShowsTheValuesThatSetRequestsChanged) {
    if (::access(PM_BINARY_DIR "/bin/patchhost", X_OK) != 0) {
        GTEST_SKIP() << "build/bin/patchhost is not built";
    }
    if (!have("chromium") || !have("curl")) {
        GTEST_SKIP() << "chromium or curl is not installed";
    }
    const int port = testing_support::freePort();
    std::string patch = readFile(PM_SOURCE_DIR "/examples/served/served.json");
    replace(patch, "\"port\": 8080", "\"port\": " + std::to_string(port));
    replace(patch, "\"examples/served/page.html\"", "\"" PM_SOURCE_DIR "/examples/served/page.html\"");
    Patchhost host(patch, "served_" + std::to_string(port));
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

// A page of another site (localhost on another port is another site than 127.0.0.1) sends a
// script's request and an image's to the server's set path: both reach the server and set
// nothing. The server's own page sets a value with its script, as before.
TEST(ServerBrowserTest, ChromiumPagesOfOtherSitesSetNothing) {
    if (::access(PM_BINARY_DIR "/bin/patchhost", X_OK) != 0) {
        GTEST_SKIP() << "build/bin/patchhost is not built";
    }
    if (!have("chromium") || !have("python3")) {
        GTEST_SKIP() << "chromium or python3 is not installed";
    }
    const int port = testing_support::freePort();
    const int otherPort = testing_support::freePort();
    const std::string server = "http://127.0.0.1:" + std::to_string(port);

    const std::string patch =
        "{\"modules\": [{\"name\": \"server\", \"class\": \"XServer2\", \"content\": {\"port\": " +
        std::to_string(port) +
        "}, \"properties\": {\"synchOutputsWithInputs\": \"off\", \"debug\": \"on\"}}],\n"
        " \"start\": [[\"server.templateText\", \"<p>$i2</p><script>fetch('/set?i2=7')"
        ".catch(function () {});</script>\"], [\"server.readInput\", 1]]}\n";
    Patchhost host(patch, "cross_site_" + std::to_string(port));
    ASSERT_GT(host.pid, 0);

    char folder[] = "/tmp/server-other-site-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    // One request after the other: the server serves one client at a time, and a refused
    // connection would leave the values untouched for the wrong reason.
    std::ofstream(std::string(folder) + "/index.html")
        << "<html><body><script>\n"
           "fetch('" << server << "/set?i0=5', {mode: 'no-cors'}).catch(function () {})\n"
           "  .finally(function () {\n"
           "    var img = document.createElement('img');\n"
           "    img.onload = img.onerror = function () { document.title = 'sent'; };\n"
           "    img.src = '" << server << "/set?i1=6';\n"
           "    document.body.appendChild(img);\n"
           "  });\n"
           "</script></body></html>\n";
    OtherSite other(otherPort, folder);
    ASSERT_GT(other.pid, 0);
    for (const int listening : {port, otherPort}) {
        const int probe = connectClient(listening, std::chrono::milliseconds(10000));
        ASSERT_GE(probe, 0) << "nothing listens on port " << listening;
        ::close(probe);
    }

    const Output attack = chromiumDom("'http://localhost:" + std::to_string(otherPort) + "/'");
    EXPECT_EQ(attack.status, 0);
    EXPECT_NE(attack.text.find("<title>sent</title>"), std::string::npos) << attack.text;
    EXPECT_EQ(host.waitDebug("values not set: cross-site request refused", 2, 5000), 2);

    const Output own = chromiumDom("'" + server + "/h'");
    EXPECT_EQ(own.status, 0);
    EXPECT_EQ(host.waitDebug("values set", 1, 5000), 1);
    EXPECT_EQ(host.values("server", {"int_0", "int_1", "int_2"}), "0\n0\n7\n");
    run(std::string("rm -rf ") + folder);
}

}  // namespace
}  // namespace server_test
