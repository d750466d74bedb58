// Pages as they are sent from their buffers: a page being sent stays as it was while the host's
// thread renders a new one; over loopback every client gets a page whole, the old or the new,
// never a mix; and a page past the cap is a short, well-formed reply.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "RawClient.h"
#include "RequestHandling.h"
#include "ScriptedConnection.h"
#include "ServedPatch.h"

namespace server_test {
namespace {

std::string pageReply(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nContent-Type: text/html\r\n\r\n" + body;
}

// Two templates of the same length that render to pages of about 100 KB, each line telling
// which one it is, so that a reply made of both would show.
std::string bigTemplate(char which) {
    std::string text;
    for (int line = 0; line < 5000; ++line) {
        text += std::string(1, which) + " $i0 " + std::string(12, which) + "\n";
    }
    return text;
}

std::string rendered(std::string text) {
    for (std::size_t at; (at = text.find("$i0")) != std::string::npos;) {
        text.replace(at, 3, "7");
    }
    return text;
}

// A new template rendered while a page is being sent leaves that page as it was; the next
// request gets the new one.
TEST(PageSend, APageIsSentAsItWasWhenItsReplyWasBuilt) {
    ServedPatch served;
    XServer2& server = *served.server;
    served.setInputInt(0, 7);
    served.setTemplate(bigTemplate('a'));
    const std::string request = "GET /h HTTP/1.0\r\n\r\n";
    for (const char next : {'b', 'c'}) {
        SCOPED_TRACE(std::string("then ") + next);
        const std::string shown(server.page());
        ScriptedConnection connection({ScriptedConnection::chunk(request)});
        connection.duringSend = [&] { served.setTemplate(bigTemplate(next)); };
        const RequestOutcome outcome = serveRequest(server, connection);
        EXPECT_EQ(outcome.sent, static_cast<int>(connection.sent.size()));
        // Pages this long are compared without printing them.
        EXPECT_TRUE(connection.sent == pageReply(shown)) << "the page sent changed while it was sent";
        EXPECT_TRUE(server.page() == rendered(bigTemplate(next))) << "the new page is not shown";
    }
}

TEST(PageSend, TemplatesChangedWhilePagesAreSentNeverMix) {
    ServedPatch served;
    ASSERT_TRUE(served.start());
    served.setInputInt(0, 7);
    const std::string templates[] = {bigTemplate('a'), bigTemplate('b')};
    const std::string expected[] = {pageReply(rendered(templates[0])), pageReply(rendered(templates[1]))};
    served.setTemplate(templates[0]);

    // At least this many requests, and on until the host's thread has changed the template
    // twice (a busy machine may give it no turn during the first ones), within a bound.
    constexpr int kRequests = 40;
    constexpr int kMaxRequests = 4000;
    std::atomic<bool> done{false};
    std::atomic<int> changes{0};
    auto client = std::async(std::launch::async, [&] {
        std::vector<std::string> replies;
        replies.reserve(kRequests);
        for (int i = 0; i < kMaxRequests && (i < kRequests || changes < 2); ++i) {
            replies.push_back(request(served.port, "GET /h HTTP/1.0\r\n\r\n").reply);
        }
        done = true;
        return replies;
    });
    // The host's thread renders each new template while the server thread sends.
    while (!done && changes < 100000) {
        served.setTemplate(templates[++changes % 2]);
        served.waitFor([] { return false; }, std::chrono::milliseconds(1));
    }
    ASSERT_EQ(client.wait_for(ServedPatch::kWait * 4), std::future_status::ready);
    int whole = 0;
    const std::vector<std::string> replies = client.get();
    for (const std::string& reply : replies) {
        whole += reply == expected[0] || reply == expected[1];
    }
    EXPECT_EQ(whole, static_cast<int>(replies.size()));
    EXPECT_GT(changes, 1);
}

// Values of every length stored by the host's thread while the server thread brings the page
// up to date and sends it: each page is whole and shows one value wherever the template shows
// integer 0, as the template's render with that value.
TEST(PageSend, ValuesChangedWhilePagesAreSentNeverMix) {
    ServedPatch served;
    ASSERT_TRUE(served.start());
    std::string text;
    for (int line = 0; line < 4000; ++line) {
        text += "<p>$i0 " + std::to_string(line) + " $i1</p>\n";
    }
    served.setTemplate(text);
    auto pageFor = [](int value) {
        std::string page;
        for (int line = 0; line < 4000; ++line) {
            page += "<p>" + std::to_string(value) + " " + std::to_string(line) + " 0</p>\n";
        }
        return pageReply(page);
    };
    const int values[] = {7, -1234567, 42, 0, 2147483647, -5, 99999};
    std::vector<std::string> expected;
    for (int value : values) {
        expected.push_back(pageFor(value));
    }
    expected.push_back(pageFor(0));

    constexpr int kRequests = 40;
    std::atomic<bool> done{false};
    auto client = std::async(std::launch::async, [&] {
        std::vector<std::string> replies;
        replies.reserve(kRequests);
        for (int i = 0; i < kRequests; ++i) {
            replies.push_back(request(served.port, "GET /h HTTP/1.0\r\n\r\n").reply);
        }
        done = true;
        return replies;
    });
    int changes = 0;
    while (!done && changes < 100000) {
        served.setInputInt(0, values[++changes % std::size(values)]);
        served.waitFor([] { return false; }, std::chrono::milliseconds(1));
    }
    ASSERT_EQ(client.wait_for(ServedPatch::kWait * 4), std::future_status::ready);
    int whole = 0;
    for (const std::string& reply : client.get()) {
        whole += std::find(expected.begin(), expected.end(), reply) != expected.end();
    }
    EXPECT_EQ(whole, kRequests);
    EXPECT_GT(changes, 1);
}

TEST(PageSend, APagePastTheCapIsAShortWholeReply) {
    ServedPatch served;
    testing_support::DebugCapture quiet;
    ASSERT_TRUE(served.start());
    {
        std::lock_guard<JCriticalSection> guard(served.server->tableLock);
        served.server->outStrings[0] = JString(std::string(1000000, 'm'));
        served.server->pageChanged();
    }
    std::string text;
    for (int k = 0; k < 3000; ++k) {
        text += "$s0";
    }
    served.setTemplate(text);
    const Exchange got = request(served.port, "GET /h HTTP/1.0\r\n\r\n");
    EXPECT_EQ(got.reply, pageReply(std::string(XServer2::kOversizePage)));
    EXPECT_FALSE(got.reset);
}

}  // namespace
}  // namespace server_test
