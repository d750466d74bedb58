// The server over TLS, against real clients: Python's ssl module and curl read every kind of
// reply byte for byte as a plain server of the same values sends it, and with TLS's close
// alert at its end; clients that speak the other language, and a handshake that stalls, each
// get a clear end while the server goes on.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "JServerAdmission.h"
#include "PatchhostProcess.h"
#include "PlatformTls.h"
#include "RawClient.h"
#include "ServedPatch.h"
#include "ShellCommand.h"
#include "TempFolder.h"

namespace server_test {
namespace {

constexpr int kClientTimeoutSeconds = 30;
const std::string kCertificate = PM_TLS_TEST_DIR "/cert.pem";
const std::string kKey = PM_TLS_TEST_DIR "/key.pem";

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replies compared by their hex text; a difference is shown by its place, not in full (a
// page is 150 KB).
void expectSameReplies(const std::vector<std::string>& got, const std::vector<std::string>& expected) {
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (got[i] != expected[i]) {
            std::size_t at = 0;
            while (at < got[i].size() && at < expected[i].size() && got[i][at] == expected[i][at]) {
                ++at;
            }
            ADD_FAILURE() << "reply " << i << " differs from byte " << at / 2 << ": " << got[i].substr(at, 80)
                          << " instead of " << expected[i].substr(at, 80);
        }
    }
}

bool have(const std::string& program) { return testing_support::haveProgram(program); }

testing_support::CommandOutput run(const std::string& command) {
    return testing_support::runCommand(command, kClientTimeoutSeconds, false);
}

// Python's ssl module, verifying the test certificate: each request of the file sent on a
// connection of its own (retried while refused), its reply read to the end and written as hex
// on a line, "reset" for a connection reset, "no-close-alert" for a TCP end without TLS's
// close alert.
const char kPythonClient[] =
    "import socket, ssl, sys, time\n"
    "context = ssl.create_default_context(cafile=sys.argv[2])\n"
    "for request in open(sys.argv[3], 'rb').read().split(b'\\0'):\n"
    "    for attempt in range(100):\n"
    "        try:\n"
    "            raw = socket.create_connection(('127.0.0.1', int(sys.argv[1])), timeout=10)\n"
    "            break\n"
    "        except ConnectionRefusedError:\n"
    "            time.sleep(0.02)\n"
    "    s = context.wrap_socket(raw, server_hostname='localhost', suppress_ragged_eofs=False)\n"
    "    s.sendall(request)\n"
    "    reply = b''\n"
    "    try:\n"
    "        while True:\n"
    "            chunk = s.recv(65536)\n"
    "            if not chunk:\n"
    "                break\n"
    "            reply += chunk\n"
    "        print(reply.hex())\n"
    "    except ssl.SSLEOFError:\n"
    "        print('no-close-alert')\n"
    "    except ConnectionResetError:\n"
    "        print('reset')\n"
    "    s.close()\n";

std::vector<std::string> pythonReplies(int port, const std::vector<std::string>& requests) {
    const testing_support::TempFolder folder("server-tls-python");
    const std::string script = (folder.path() / "client.py").string();
    const std::string requestFile = (folder.path() / "requests").string();
    std::ofstream(script) << kPythonClient;
    std::string joined;
    for (const std::string& request : requests) {
        joined += (joined.empty() ? "" : std::string(1, '\0')) + request;
    }
    std::ofstream(requestFile, std::ios::binary) << joined;
    const testing_support::CommandOutput got =
        run("python3 " + testing_support::shellPath(script) + " " + std::to_string(port) + " " +
            testing_support::shellPath(kCertificate) + " " + testing_support::shellPath(requestFile));
    EXPECT_EQ(got.status, 0);
    std::vector<std::string> replies;
    std::istringstream lines(got.text);
    for (std::string line; std::getline(lines, line);) {
        replies.push_back(line);
    }
    return replies;
}

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (const unsigned char c : bytes) {
        text += digits[c >> 4];
        text += digits[c & 15];
    }
    return text;
}

// The test certificate for the servers started while it lives; plain TCP again afterwards.
class TlsOn {
public:
    TlsOn() {
        std::string reason;
        credentials = platform::TlsCredentials::fromPem(readFile(kCertificate), readFile(kKey), reason);
        EXPECT_TRUE(credentials) << reason;
        JServerAdmission::setTlsCredentials(credentials);
    }
    TlsOn(const TlsOn&) = delete;
    TlsOn& operator=(const TlsOn&) = delete;
    ~TlsOn() { JServerAdmission::setTlsCredentials(nullptr); }

    std::shared_ptr<const platform::TlsCredentials> credentials;
};

// The same values on a server, plain or TLS: a page larger than one chunk of encryption.
void prepare(ServedPatch& served) {
    ASSERT_TRUE(served.start());
    served.setTemplate("<p>$i0 $r0 $s0</p>" + std::string(150000, 'x') + "<p>$i9</p>");
    for (int i = 0; i < Driver::kIntCount; ++i) {
        served.setInputInt(i, i);
    }
}

// A value program's request: the line alone, the path ended by a blank.
const std::string kValues = "GET /i \r\n\r\n";

bool haveTestCertificate() { return !readFile(PM_TLS_TEST_DIR "/locked-key.pem").empty(); }

class TlsServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!haveTestCertificate()) {
            GTEST_SKIP() << "no test certificate (the openssl command makes it when the build is configured)";
        }
    }
};

// Each kind of reply, as the value programs, curl and browsers ask for it: the TLS server's
// bytes are the plain server's, in the same order of requests (the set changes the page).
TEST_F(TlsServerTest, PythonAndCurlGetEveryReplyByteForByteAsOverPlainTcp) {
    if (!have("python3") || !have("curl")) {
        GTEST_SKIP() << "python3 or curl is not installed";
    }
    const std::string host = "Host: 127.0.0.1\r\n";
    const std::vector<std::string> requests = {
        "GET /i \r\n\r\n",
        "GET /set?i0=42&r0=2.5&s0=hi HTTP/1.1\r\n" + host + "\r\n",
        "GET /h HTTP/1.1\r\n" + host + "Accept: */*\r\n\r\n",
        "GET /x HTTP/1.1\r\n" + host + "\r\n",
        "GET /nothing/here HTTP/1.1\r\n" + host + "\r\n",
        "GET /h HTTP/1.1\r\nHost: elsewhere.example\r\n\r\n",
        "POST /set?i1=5 HTTP/1.1\r\n" + host + "Content-Length: 3\r\n\r\nabc",
        // Refused past 1 MiB while the client still sends: the reply, then the read-off.
        "GET /h HTTP/1.1\r\n" + host + "Cookie: " + std::string(std::size_t{1} << 20, 'c') + "\r\n\r\n",
    };
    // curl's rows: a bare reply (--http0.9), a page with its header lines, the chunked XML.
    const std::vector<std::string> curlRows = {"--http0.9 URL/a", "-i URL/h", "URL/x"};

    std::vector<std::string> plainReplies;
    std::vector<std::string> plainCurl;
    {
        ServedPatch plain;
        prepare(plain);
        for (const std::string& text : requests) {
            const Exchange got = request(plain.port, text);
            EXPECT_FALSE(got.reset || got.timedOut) << text;
            plainReplies.push_back(hex(got.reply));
        }
        for (std::string row : curlRows) {
            row.replace(row.find("URL"), 3, "http://127.0.0.1:" + std::to_string(plain.port));
            plainCurl.push_back(run("curl -sS --retry 5 --retry-connrefused --retry-delay 1 " + row).text);
        }
    }
    const TlsOn tls;
    ServedPatch secure;
    prepare(secure);
    expectSameReplies(pythonReplies(secure.port, requests), plainReplies);
    for (std::size_t i = 0; i < curlRows.size(); ++i) {
        std::string row = curlRows[i];
        SCOPED_TRACE(row);
        row.replace(row.find("URL"), 3, "https://127.0.0.1:" + std::to_string(secure.port));
        const testing_support::CommandOutput got =
            run("curl -sS --retry 5 --retry-connrefused --retry-delay 1 --cacert " +
                testing_support::shellPath(kCertificate) + " " + row);
        EXPECT_EQ(got.status, 0);
        expectSameReplies({hex(got.text)}, {hex(plainCurl[i])});
    }
}

// A plain-text request on the TLS port is told to use https (its request read off, so that
// the reply is no reset), other bytes are let go, a client that does not trust the
// certificate ends its handshake, a handshake that stops halfway is dropped at the deadline
// for a request's first data; and after each, the server serves a TLS client.
TEST_F(TlsServerTest, EachWrongStartEndsClearlyAndTheServerGoesOn) {
    if (!have("python3") || !have("curl")) {
        GTEST_SKIP() << "python3 or curl is not installed";
    }
    const TlsOn tls;
    ServedPatch secure;
    prepare(secure);
    const std::vector<std::string> served = {hex("0,1,2,3,4,5,6,7,8,9")};

    const Exchange plainText = request(secure.port, "GET /i HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_FALSE(plainText.reset || plainText.timedOut);
    EXPECT_EQ(plainText.reply.rfind("HTTP/1.0 400 Bad Request\r\n", 0), 0u) << plainText.reply;
    EXPECT_NE(plainText.reply.find("This server speaks only https: ask for https:// on this port.\n"),
              std::string::npos);
    EXPECT_EQ(pythonReplies(secure.port, {kValues}), served);

    const Exchange garbage = request(secure.port, std::string("\x01\x02\x03\x00\xff", 5));
    EXPECT_FALSE(garbage.timedOut);
    EXPECT_EQ(garbage.reply, "");
    EXPECT_EQ(pythonReplies(secure.port, {kValues}), served);

    // curl without the test certificate trusts nothing it shows: status 60.
    EXPECT_EQ(run("curl -sS --retry 5 --retry-connrefused --retry-delay 1 --http0.9 https://127.0.0.1:" +
                  std::to_string(secure.port) + "/i")
                  .status,
              60);
    EXPECT_EQ(pythonReplies(secure.port, {kValues}), served);

    // A handshake record's header, and then nothing: dropped at the one second a request's
    // first data may take, well before the five of a whole request.
    const Exchange dropped = exchange(secure.port, {{std::string("\x16\x03\x01\x02\x00", 5), 0}}, false,
                                      std::chrono::milliseconds(4000));
    EXPECT_TRUE(dropped.connected);
    EXPECT_FALSE(dropped.timedOut);
    EXPECT_EQ(dropped.reply, "");
    EXPECT_EQ(pythonReplies(secure.port, {kValues}), served);
}

// A TLS client on a plain port gets what any bytes that are no request get (the help text once
// the request deadline has passed, which its TLS takes for garbage), and the server goes on.
TEST_F(TlsServerTest, ATlsClientOnAPlainPortFailsAndTheServerGoesOn) {
    if (!have("curl")) {
        GTEST_SKIP() << "curl is not installed";
    }
    ServedPatch plain;
    prepare(plain);
    const testing_support::CommandOutput got =
        run("curl -sS --max-time 20 --cacert " + testing_support::shellPath(kCertificate) +
            " https://127.0.0.1:" + std::to_string(plain.port) + "/i");
    EXPECT_EQ(got.status, 35);  // an error in the handshake
    EXPECT_EQ(request(plain.port, kValues).reply, "0,1,2,3,4,5,6,7,8,9");
}

// The browser loads the page over https from patchhost (trusting the test certificate for this
// run only), and the page's script sets a value with the key of its own address.
TEST_F(TlsServerTest, ChromiumLoadsThePageOverHttpsAndItsScriptSetsAValueWithTheKey) {
    PM_LINUX_ONLY("a browser's run is not the Windows build's test");
#ifndef _WIN32
    if (::access(patchhostProgram().c_str(), X_OK) != 0) {
        GTEST_SKIP() << "build/bin/patchhost is not built";
    }
    if (!have("chromium")) {
        GTEST_SKIP() << "chromium is not installed";
    }
    const int port = testing_support::freePort();
    const std::string patch =
        "{\"modules\": [{\"name\": \"server\", \"class\": \"XServer2\", \"content\": {\"port\": " +
        std::to_string(port) +
        "}, \"properties\": {\"synchOutputsWithInputs\": \"off\"}}],\n"
        " \"start\": [[\"server.templateText\", \"<p id='v'>$i2</p><script>"
        "fetch('/set?i2=7&' + location.search.substring(1)).catch(function () {});</script>\"], "
        "[\"server.readInput\", 1]]}\n";
    const std::string key = "tls-test-key-0123456789";
    PatchhostProcess host({"--tls-cert", kCertificate, "--tls-key", kKey, "--set-key", key,
                           writeScratchFile("tls.json", patch)});
    const std::string where = "https://127.0.0.1:" + std::to_string(port);
    const std::string address = where + "/h?key=" + key;
    // A key given to patchhost is not written out: the line may go to a log others read.
    EXPECT_EQ(
        host.errLine().value_or("").rfind("server serves " + where + "/h?key=\u2026; set requests need", 0),
        0u);

    const testing_support::TempFolder profile("server-tls-chromium");
    const testing_support::CommandOutput dom = run(
        "chromium --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking "
        "--disable-component-update --disable-sync --ignore-certificate-errors --virtual-time-budget=5000 "
        "--user-data-dir=" +
        profile.path().string() + (::geteuid() == 0 ? " --no-sandbox" : "") + " --dump-dom '" + address +
        "'");
    EXPECT_EQ(dom.status, 0);
    EXPECT_NE(dom.text.find("<p id=\"v\">0</p>"), std::string::npos) << dom.text;
    host.write("get server.int_2\n");
    EXPECT_EQ(host.outLine(), "7");
#endif
}

}  // namespace
}  // namespace server_test
