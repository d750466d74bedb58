// Which requests are served: header lines read from the kept request text, the host names in
// Host and Origin, and the verdict for each kind of path under each set of allowed hosts.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "HeaderScan.h"
#include "IpLiteral.h"
#include "RequestHeaders.h"
#include "RequestPolicy.h"

namespace {

using request_headers::find;

TEST(RequestHeaders, FindsHeaderLinesInAnyCaseAfterTheRequestLine) {
    const struct {
        const char* text;
        const char* name;
        std::optional<std::string> value;
    } cases[] = {
        {"GET / HTTP/1.1\r\nHost: a.b:80\r\n\r\n", "host", "a.b:80"},
        {"GET / HTTP/1.1\r\nhOsT:a\r\n\r\n", "Host", "a"},
        {"GET / HTTP/1.1\nHOST: \t a \t\n\n", "host", "a"},
        {"GET / HTTP/1.1\rHost: a\r\r", "host", "a"},
        {"GET / HTTP/1.1\r\nX: 1\r\nHost: first\r\nHost: second\r\n\r\n", "host", "first"},
        {"GET / HTTP/1.1\r\nHost:\r\n\r\n", "host", ""},
        // Not a Host line: another name that holds it, a blank before the colon, the request
        // line itself, and a line after the blank line that ends the headers.
        {"GET / HTTP/1.1\r\nX-Host: a\r\nHosts: b\r\n\r\n", "host", std::nullopt},
        {"GET / HTTP/1.1\r\nHost : a\r\n\r\n", "host", std::nullopt},
        {"Host: a\r\n\r\n", "host", std::nullopt},
        {"GET / HTTP/1.1\r\nX: 1\r\n\r\nHost: a\r\n", "host", std::nullopt},
        {"GET / HTTP/1.1\r\nHost", "host", std::nullopt},
        {"", "host", std::nullopt},
        {"GET /set HTTP/1.1\r\nsec-fetch-site: Cross-Site\r\n\r\n", "Sec-Fetch-Site", "Cross-Site"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<std::string_view> got = find(c.text, c.name);
        ASSERT_EQ(got.has_value(), c.value.has_value());
        if (got) {
            EXPECT_EQ(*got, *c.value);
        }
    }
}

// The scan that reads chunks as they arrive finds what find finds in the whole text, wherever
// the text is split (a line break pair split in two included), and whatever the size of the
// header block.
TEST(RequestHeaders, TheStreamingScanFindsTheSameAtEverySplit) {
    const std::string cookie = "Cookie: " + std::string(200000, 'c') + "\r\n";
    const struct {
        std::string text;
        std::optional<std::string> host;
        bool ended;
        bool versioned;
    } cases[] = {
        {"GET / HTTP/1.1\r\nHost: a.b:80\r\n\r\n", "a.b:80", true, true},
        {"GET / HTTP/1.1\rHost: \t a \t\r\r", "a", true, true},
        {"GET / HTTP/1.1\nX: 1\nHOST: first\nHost: second\n\n", "first", true, true},
        {"GET /i\r\nhost:a", "a", false, false},  // a line still arriving counts
        {"GET / HTTP/1.1\r\nHost : a\r\nX-Host: b\r\n\r\nHost: c\r\n", std::nullopt, true, true},
        {"GET /set?i0=1 HTTP/1.0\r\n" + cookie + cookie + "Host: late\r\n\r\n", "late", true, true},
        {"GET  /i HTTP/1.1\r\n", std::nullopt, false, false},  // two blanks: no version in its place
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        const std::size_t step = c.text.size() > 1000 ? 9973 : 1;
        for (std::size_t split = 0; split <= c.text.size(); split += step) {
            HeaderScan scan;
            scan.take(std::string_view(c.text).substr(0, split));
            scan.take(std::string_view(c.text).substr(split));
            ASSERT_EQ(scan.value(HeaderScan::host), c.host) << "split at " << split;
            ASSERT_EQ(scan.blockEnded(), c.ended) << "split at " << split;
            ASSERT_EQ(scan.versioned(), c.versioned) << "split at " << split;
        }
        HeaderScan bytewise;
        for (const char ch : c.text) {
            bytewise.take(std::string_view(&ch, 1));
        }
        EXPECT_EQ(bytewise.value(HeaderScan::host), c.host);
        EXPECT_EQ(bytewise.blockEnded(), c.ended);
    }

    // A value too long to be any name is kept cut and marked.
    const HeaderScan huge = HeaderScan::of("GET / HTTP/1.1\r\nHost: " + std::string(5000, 'h') + "\r\n\r\n");
    EXPECT_TRUE(huge.oversized(HeaderScan::host));
    EXPECT_EQ(huge.value(HeaderScan::host)->size(), HeaderScan::kMaxValue);
}

TEST(RequestHeaders, HostNamesWithoutPortAndLowerCased) {
    const struct {
        const char* value;
        const char* host;
        const char* origin;
    } cases[] = {
        {"localhost", "localhost", ""},
        {"LocalHost:8080", "localhost", ""},
        {"[::1]:8080", "[::1]", ""},
        {"[::1]", "[::1]", ""},
        {"127.0.0.1:", "127.0.0.1", ""},
        {"http://LocalHost:8080", "http", "localhost"},
        {"https://[::1]:443/", "https", "[::1]"},
        {"http://a.example", "http", "a.example"},
        {"null", "null", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(request_headers::hostName(c.value), c.host);
        EXPECT_EQ(request_headers::originHost(c.value), c.origin);
    }
}

constexpr auto serve = RequestVerdict::serve;
constexpr auto hostRefused = RequestVerdict::hostRefused;
constexpr auto crossSite = RequestVerdict::crossSiteRefused;

std::string request(const std::string& path, const std::string& headers) {
    return "GET " + path + " HTTP/1.1\r\n" + headers + "\r\n";
}

// A set request, a page and a value list with the same header lines: only a Host check
// refuses the page and the list.
void expectVerdicts(const AllowedHosts& allowed, const std::string& headers, RequestVerdict forSet,
                    RequestVerdict forRead) {
    SCOPED_TRACE(headers);
    for (const char* path : {"/set?i0=1", "/setx", "/h", "/i", "/nothing"}) {
        SCOPED_TRACE(path);
        const std::string text = request(path, headers);
        const bool set = std::string(path).starts_with("/set");
        EXPECT_EQ(judgeRequest(path, false, HeaderScan::of(text), allowed), set ? forSet : forRead);
    }
}

TEST(RequestPolicy, LocalBindAllowsTheLocalNamesOnly) {
    const AllowedHosts allowed("127.0.0.1", {}, {});
    const struct {
        const char* headers;
        RequestVerdict set;
        RequestVerdict read;
    } cases[] = {
        {"", serve, serve},  // programs that are no browser
        {"Host: 127.0.0.1:8080\r\n", serve, serve},
        {"Host: LOCALHOST\r\n", serve, serve},
        {"Host: [::1]:8080\r\n", serve, serve},
        {"Host: evil.example:8080\r\n", hostRefused, hostRefused},
        {"Host: localhost.evil.example\r\n", hostRefused, hostRefused},
        {"Host: 127.0.0.1.evil.example\r\n", hostRefused, hostRefused},
        {"Host:\r\n", hostRefused, hostRefused},
        {"Host: evil.example\r\nSec-Fetch-Site: same-origin\r\n", hostRefused, hostRefused},
        {"Host: 127.0.0.1\r\nSec-Fetch-Site: same-origin\r\n", serve, serve},
        {"Host: 127.0.0.1\r\nSec-Fetch-Site: same-site\r\n", serve, serve},
        {"Host: 127.0.0.1\r\nSec-Fetch-Site: none\r\n", serve, serve},
        {"Host: 127.0.0.1\r\nSec-Fetch-Site: cross-site\r\n", crossSite, serve},
        {"sec-fetch-site:CROSS-SITE\r\n", crossSite, serve},
        {"Host: 127.0.0.1:8080\r\nOrigin: http://127.0.0.1:8080\r\n", serve, serve},
        {"Host: LocalHost\r\nOrigin: http://localhost:80\r\nSec-Fetch-Site: same-origin\r\n", serve, serve},
        // A set request's origin is its own host and port, however local another one is.
        {"Host: 127.0.0.1:8080\r\nOrigin: http://127.0.0.1:9000\r\n", crossSite, serve},
        {"Host: 127.0.0.1:8080\r\nOrigin: http://localhost:8080\r\nSec-Fetch-Site: same-site\r\n", crossSite,
         serve},
        {"Host: 127.0.0.1\r\nOrigin: http://127.0.0.1:8080\r\n", crossSite, serve},
        {"Origin: http://127.0.0.1\r\n", crossSite, serve},  // an origin with no Host to match
        {"Host: 127.0.0.1\r\nOrigin: http://evil.example\r\n", crossSite, serve},
        {"Host: 127.0.0.1\r\norigin: null\r\n", crossSite, serve},
        {"Origin: file://\r\n", crossSite, serve},
    };
    for (const auto& c : cases) {
        expectVerdicts(allowed, c.headers, c.set, c.read);
    }
}

TEST(RequestPolicy, BindAddressAllowedHostsAndOrigins) {
    const AllowedHosts lan("192.168.1.5", {"Studio.lan", "fe80::1"}, {"http://tools.lan:3000/"});
    expectVerdicts(lan, "Host: 192.168.1.5:8080\r\n", serve, serve);
    expectVerdicts(lan, "Host: studio.lan:8080\r\nOrigin: http://STUDIO.lan:8080\r\n", serve, serve);
    expectVerdicts(lan, "Host: [fe80::1]:8080\r\n", serve, serve);
    expectVerdicts(lan, "Host: localhost\r\n", serve, serve);
    expectVerdicts(lan, "Host: 192.168.1.6\r\n", hostRefused, hostRefused);
    // A listed origin sets values even from another site, in any case, with or without "/".
    expectVerdicts(lan, "Host: studio.lan\r\nOrigin: HTTP://tools.lan:3000\r\nSec-Fetch-Site: cross-site\r\n",
                   serve, serve);
    expectVerdicts(lan, "Host: studio.lan\r\nOrigin: http://tools.lan:3001\r\n", crossSite, serve);
    expectVerdicts(lan, "Host: studio.lan\r\nSec-Fetch-Site: cross-site\r\n", crossSite, serve);

    const AllowedHosts v6("::1", {}, {"null"});
    expectVerdicts(v6, "Host: [::1]\r\nOrigin: null\r\n", serve, serve);
    const AllowedHosts linkLocal("fe80::2", {}, {});
    expectVerdicts(linkLocal, "Host: [FE80::2]:80\r\n", serve, serve);
}

// A wildcard bind serves every address of the machine, so every address written out is a host
// name it may be asked by, and so are its own names; a name of another's making is not, or a
// page of any site could point one at the machine and read (and, without a key, set) values.
TEST(RequestPolicy, WildcardBindAllowsAddressesAndTheMachinesOwnNames) {
    const std::vector<std::string> machine = {"studio.example.org", "studio", "studio.local"};
    for (const char* wildcard : {"0.0.0.0", "::", "0:0::0"}) {
        SCOPED_TRACE(wildcard);
        const AllowedHosts open(wildcard, {}, {}, "", machine);
        const struct {
            const char* host;
            RequestVerdict verdict;
        } cases[] = {
            {"192.168.1.5", serve},
            {"192.168.1.5:8080", serve},
            {"10.0.0.1", serve},
            {"0.0.0.0", serve},
            {"[fe80::1]:8080", serve},
            {"[2001:DB8::5]", serve},
            {"[::ffff:192.168.1.5]:80", serve},
            {"localhost:8080", serve},
            {"Studio:8080", serve},
            {"studio.local", serve},
            {"STUDIO.example.org", serve},
            {"anything.example", hostRefused},
            {"192.168.1.5.evil.example", hostRefused},
            {"studio.evil.example", hostRefused},
            {"evil.studio.local", hostRefused},
            {"192.168.001.5", hostRefused},
            {"192.168.1", hostRefused},
            {"[fe80::1", hostRefused},
            {"fe80::1", hostRefused},  // IPv6 without brackets: "fe80" and a port
            {"", hostRefused},
        };
        for (const auto& c : cases) {
            expectVerdicts(open, "Host: " + std::string(c.host) + "\r\n", c.verdict, c.verdict);
        }
        // A set request's origin must still be its own host and port.
        expectVerdicts(open, "Host: 192.168.1.5:8080\r\nOrigin: http://192.168.1.5:8080\r\n", serve, serve);
        expectVerdicts(open, "Host: 192.168.1.5:8080\r\nOrigin: http://evil.example\r\n", crossSite, serve);
        expectVerdicts(open, "Host: studio:8080\r\nOrigin: http://192.168.1.5:8080\r\n", crossSite, serve);
        expectVerdicts(open, "Host: 192.168.1.5\r\nSec-Fetch-Site: cross-site\r\n", crossSite, serve);

        const AllowedHosts named(wildcard, {"lab.lan"}, {});
        expectVerdicts(named, "Host: lab.lan\r\n", serve, serve);
        expectVerdicts(named, "Host: 127.0.0.1\r\n", serve, serve);
        expectVerdicts(named, "Host: 192.168.1.5\r\n", serve, serve);
        expectVerdicts(named, "Host: anything.example\r\n", hostRefused, hostRefused);
    }
    // A bind address of its own is the one address allowed besides the local ones.
    const AllowedHosts lan("192.168.1.5", {}, {}, "", machine);
    expectVerdicts(lan, "Host: 192.168.1.6\r\n", hostRefused, hostRefused);
    expectVerdicts(lan, "Host: studio\r\n", hostRefused, hostRefused);
}

// Written out as the system's own parser reads addresses, no more leniently.
TEST(RequestPolicy, AddressesWrittenOutAreReadStrictly) {
    const struct {
        const char* name;
        bool literal;
    } cases[] = {
        {"0.0.0.0", true},
        {"255.255.255.255", true},
        {"1.2.3.4", true},
        {"256.1.1.1", false},
        {"1.2.3", false},
        {"1.2.3.4.5", false},
        {"01.2.3.4", false},
        {"1.2.3.4.", false},
        {".1.2.3.4", false},
        {"1..3.4", false},
        {"1.2.3.a", false},
        {"1234.1.1.1", false},
        {"0x7f.0.0.1", false},
        {"2130706433", false},
        {"[::]", true},
        {"[::1]", true},
        {"[1:2:3:4:5:6:7:8]", true},
        {"[1:2:3:4:5:6:7::]", true},
        {"[::2:3:4:5:6:7:8]", true},
        {"[1::2:3:4:5:6:7:8]", false},  // "::" must stand for at least one group
        {"[1:2:3:4:5:6:7]", false},
        {"[1:2:3:4:5:6:7:8:9]", false},
        {"[1:::2]", false},
        {"[1::2::3]", false},
        {"[:1::2]", false},
        {"[1::2:]", false},
        {"[12345::1]", false},
        {"[fFfF::abcd]", true},
        {"[g::1]", false},
        {"[::ffff:1.2.3.4]", true},
        {"[1:2:3:4:5:6:1.2.3.4]", true},
        {"[1:2:3:4:5:6:7:1.2.3.4]", false},
        {"[1:2:3:4:5:6::1.2.3.4]", false},
        {"[::1.2.3.4:5]", false},
        {"[::01.2.3.4]", false},
        {"[fe80::1%eth0]", false},
        {"[]", false},
        {"[1.2.3.4]", false},
        {"::1", false},
        {"", false},
        {"localhost", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ip_literal::isHostLiteral(c.name), c.literal);
    }
}

// An origin names a request's own host when its name is the Host's and its port is too, a port
// left out being its scheme's.
TEST(RequestHeaders, OriginsAgainstTheirHost) {
    const struct {
        const char* origin;
        const char* host;
        bool same;
    } cases[] = {
        {"http://a.lan:8080", "a.lan:8080", true},
        {"HTTP://A.lan:8080", "a.LAN:8080", true},
        {"http://a.lan", "a.lan", true},
        {"http://a.lan:80", "a.lan", true},
        {"http://a.lan", "a.lan:80", true},
        {"https://a.lan", "a.lan:443", true},
        {"https://a.lan", "a.lan", true},
        {"http://[::1]:8080", "[::1]:8080", true},
        {"http://a.lan:8080", "a.lan:8081", false},
        {"http://a.lan:8080", "a.lan", false},
        {"https://a.lan", "a.lan:80", false},
        {"http://b.lan:8080", "a.lan:8080", false},
        {"http://a.lan:08080", "a.lan:8080", true},
        {"http://a.lan:x", "a.lan:x", false},
        {"http://a.lan:99999", "a.lan:99999", false},
        {"ftp://a.lan:21", "a.lan:21", false},
        {"null", "a.lan", false},
        {"http://", "", false},
        {"http://a.lan", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.origin) + " " + c.host);
        EXPECT_EQ(request_headers::originMatchesHost(c.origin, c.host), c.same);
    }
}

// The header lines are judged as far as they came (a request cut before its end, one whose
// Host line was still arriving); a set request whose path ran past the text kept of it sets
// nothing, before its key is looked for, as the key may stand in the part cut off.
TEST(RequestPolicy, CutTextsAndCutPaths) {
    const AllowedHosts local("127.0.0.1", {}, {});
    const AllowedHosts keyed("127.0.0.1", {}, {}, "k3y");
    const struct {
        const char* name;
        const char* path;
        std::string text;
        bool pathCut;
        const AllowedHosts& allowed;
        RequestVerdict verdict;
    } cases[] = {
        {"no line break yet", "/set?i0=1", "GET /set?i0=1 HTTP/1.1", false, local, serve},
        {"no data", "", "", false, local, serve},
        {"header lines not yet ended count", "/h", "GET /h HTTP/1.1\nHost: evil\n", false, local,
         hostRefused},
        {"a Host line still arriving counts as it stands", "/h", "GET /h HTTP/1.1\r\nHost: 127.0.", false,
         local, hostRefused},
        {"... and an allowed one whole", "/h", "GET /h HTTP/1.1\r\nHost: 127.0.0.1", false, local, serve},
        {"a cut set path", "/set?i0=1", "GET /set?i0=1", true, local, RequestVerdict::setTooLong},
        {"... before its key", "/set?i0=1", "GET /set?i0=1", true, keyed, RequestVerdict::setTooLong},
        {"... after the host check", "/set?i0=1", "GET /set?i0=1 HTTP/1.1\r\nHost: evil\r\n\r\n", true, local,
         hostRefused},
        {"a cut read path is served", "/h?aaaa", "GET /h?aaaa", true, local, serve},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(judgeRequest(c.path, c.pathCut, HeaderScan::of(c.text), c.allowed), c.verdict);
    }
}

TEST(RequestPolicy, RefusalTexts) {
    EXPECT_EQ(refusalText(hostRefused), "request refused: host not allowed");
    EXPECT_EQ(refusalText(crossSite), "values not set: cross-site request refused");
    EXPECT_EQ(refusalText(RequestVerdict::setTooLong), "values not set: request too long");
    EXPECT_EQ(refusalText(RequestVerdict::headTooLong), "request refused: header lines too long");
    EXPECT_EQ(refusalText(serve), "");
}

}  // namespace
