// The checks against requests that browsers make for other sites, over raw loopback sockets:
// the same header lines on a page, a value list and a set request, each with its exact reply
// and what the set request announced.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "JServerAdmission.h"
#include "JSocket.h"
#include "RawClient.h"
#include "ServedPatch.h"

namespace server_test {
namespace {

const std::string kPage = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\nContent-Type: text/html\r\n\r\npage";
const std::string kInts = "10,11,12,13,14,15,16,17,18,19";
const std::string kHostRefused = "request refused: host not allowed";
const std::string kCrossSite = "values not set: cross-site request refused";
const std::vector<std::string> kAnnounced = {"0=5", "5=x"};  // of "/set?i0=5&s1=x"

enum Outcome { answered, hostRefused, setRefused };

struct Case {
    std::string headers;  // header lines, each ended by "\r\n"
    Outcome outcome;
};

class ServerBrowserChecksTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(served.start());
        served.setTemplate("page");
        for (int i = 0; i < Driver::kIntCount; ++i) {
            served.setInputInt(i, 10 + i);
        }
        served.probe->clear();
    }
    void TearDown() override {
        JServerAdmission::setAllowedHosts({});
        JServerAdmission::setAllowedOrigins({});
        JServerSocket::setBindAddress(nullptr);
    }

    void expectOutcomes(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.headers);
            const struct {
                std::string path;
                std::string reply;
            } requests[] = {
                {"/h", c.outcome == hostRefused ? kHostRefused : kPage},
                {"/i", c.outcome == hostRefused ? kHostRefused : kInts},
                {"/set?i0=5&s1=x", c.outcome == hostRefused  ? kHostRefused
                                   : c.outcome == setRefused ? kCrossSite
                                                             : "values set"},
            };
            for (const auto& r : requests) {
                SCOPED_TRACE(r.path);
                served.probe->clear();
                ASSERT_TRUE(served.waitListening());
                const Exchange got =
                    request(served.port, "GET " + r.path + " HTTP/1.1\r\n" + c.headers + "\r\n");
                ASSERT_TRUE(got.connected);
                EXPECT_FALSE(got.timedOut);
                EXPECT_FALSE(got.reset);
                EXPECT_EQ(got.reply, r.reply);
                const bool applied = r.path.starts_with("/set") && c.outcome == answered;
                EXPECT_EQ(served.announcements(), applied ? kAnnounced : std::vector<std::string>{});
            }
        }
    }

    ServedPatch served;
};

TEST_F(ServerBrowserChecksTest, HostOriginAndFetchSiteOnEachKindOfRequest) {
    const std::string port = std::to_string(served.port);
    expectOutcomes({
        {"", answered},
        {"User-Agent: curl/8\r\nAccept: */*\r\n", answered},
        {"Host: 127.0.0.1:" + port + "\r\n", answered},
        {"host: LOCALHOST\r\n", answered},
        {"HOST:[::1]:" + port + "\r\n", answered},
        // A name that some site has pointed at this machine.
        {"Host: rebound.example:" + port + "\r\n", hostRefused},
        {"Host: rebound.example\r\nSec-Fetch-Site: same-origin\r\nOrigin: http://rebound.example\r\n",
         hostRefused},
        {"Host: 127.0.0.1\r\nSec-Fetch-Site: same-origin\r\n", answered},
        {"Host: localhost:" + port + "\r\nOrigin: http://localhost:" + port + "\r\n", answered},
        // A page of another port on the same name is another site's.
        {"Host: localhost:" + port + "\r\nSec-Fetch-Site: same-site\r\nOrigin: http://localhost:1\r\n",
         setRefused},
        {"Host: 127.0.0.1\r\nSec-Fetch-Site: none\r\n", answered},
        {"Host: 127.0.0.1\r\nSec-Fetch-Site: cross-site\r\n", setRefused},
        {"SEC-FETCH-SITE: Cross-Site\r\n", setRefused},
        {"Host: 127.0.0.1\r\nOrigin: http://other.example\r\n", setRefused},
        {"Host: 127.0.0.1\r\norigin: null\r\n", setRefused},
        // Header lines of any size are read whole: large cookies that any page on another
        // 127.0.0.1 port may set, before and after the Host line.
        {"Host: 127.0.0.1\r\nCookie: " + std::string(80000, 'c') + "\r\n", answered},
        {"Cookie: " + std::string(80000, 'c') + "\r\nHost: rebound.example\r\n", hostRefused},
    });
}

// A set request's header lines count even when they come after its request line, which alone
// would end it: one that names a version is applied only once they have all come.
TEST_F(ServerBrowserChecksTest, ASetRequestWaitsForItsHeaderLines) {
    const Exchange got = exchange(served.port, {{"GET /set?i0=9 HTTP/1.1\r\n", 0},
                                                {"Host: evil.com\r\nOrigin: http://evil.com\r\n"
                                                 "Sec-Fetch-Site: cross-site\r\n\r\n",
                                                 50}});
    EXPECT_EQ(got.reply, kHostRefused);
    EXPECT_TRUE(served.announcements().empty());
}

TEST_F(ServerBrowserChecksTest, NamedHostsAndOriginsAreAllowed) {
    JServerAdmission::setAllowedHosts({"studio.lan"});
    JServerAdmission::setAllowedOrigins({"http://tools.lan:3000"});
    expectOutcomes({
        {"Host: Studio.LAN:8080\r\n", answered},
        {"Host: studio.lan:9000\r\nOrigin: http://studio.lan:9000\r\n", answered},
        {"Host: studio.lan\r\nOrigin: http://studio.lan:9000\r\n", setRefused},
        {"Host: 127.0.0.1\r\nOrigin: http://tools.lan:3000\r\nSec-Fetch-Site: cross-site\r\n", answered},
        {"Host: 127.0.0.1\r\nOrigin: http://tools.lan:3001\r\n", setRefused},
        {"Host: tools.lan\r\n", hostRefused},
    });
}

// Bound to every address, the server is asked by the addresses and names of the machine, and
// by no name that some site could have pointed at it.
TEST_F(ServerBrowserChecksTest, AWildcardBindServesAddressesAndTheMachinesNamesOnly) {
    JServerSocket::setBindAddress("0.0.0.0");
    served.setReadInput(0);
    ASSERT_TRUE(served.waitThreadEnded());
    ASSERT_TRUE(served.start());
    const std::string port = std::to_string(served.port);
    std::vector<Case> cases = {
        {"Host: 192.0.2.7:" + port + "\r\n", answered},
        {"Host: [2001:db8::7]:" + port + "\r\n", answered},
        {"Host: localhost:" + port + "\r\n", answered},
        {"Host: rebound.example:" + port + "\r\n", hostRefused},
        {"Host: 192.0.2.7.rebound.example\r\n", hostRefused},
        {"Host: 192.0.2.7:" + port + "\r\nOrigin: http://192.0.2.7:" + port + "\r\n", answered},
        {"Host: 192.0.2.7:" + port + "\r\nOrigin: http://rebound.example:" + port + "\r\n", setRefused},
    };
    const std::vector<std::string> names = JServerAdmission::machineNames();
    if (!names.empty()) {
        cases.push_back({"Host: " + names.back() + ":" + port + "\r\n", answered});
    }
    expectOutcomes(cases);
}

}  // namespace
}  // namespace server_test
