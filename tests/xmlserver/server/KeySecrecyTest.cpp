// The set requests' key stays where it was put: no debug line shows it (the request, its
// header lines, the help text that quotes a path), and the page opened with it in its address
// tells the browser to hand that address to nothing the page links to.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "JComponent.h"
#include "JServerAdmission.h"
#include "RawClient.h"
#include "ServedPatch.h"

namespace server_test {
namespace {

const std::string kKey = "k3y-of-the-secrecy-test";

// The debug lines written while it lives.
class DebugLines {
public:
    DebugLines() {
        previous = JComponent::setDebugSink([this](const JString& line) {
            std::lock_guard<std::mutex> guard(lock);
            lines.push_back(line.str());
        });
    }
    ~DebugLines() { JComponent::setDebugSink(std::move(previous)); }
    std::vector<std::string> taken() {
        std::lock_guard<std::mutex> guard(lock);
        return lines;
    }

private:
    std::mutex lock;
    std::vector<std::string> lines;
    JComponent::Sink previous;
};

TEST(KeySecrecyTest, NoDebugLineShowsTheKeyAndThePageHidesItsAddress) {
    JServerAdmission::setChangeKey(kKey);
    DebugLines debug;  // outlives the server, which writes to it
    {
        ServedPatch served(true);
        ASSERT_TRUE(served.start());
        const std::string linking = "<img src=\"http://elsewhere.example/a.png\">";
        served.setTemplate(linking);
        const std::string referer = "Referer: http://127.0.0.1/h?key=" + kKey + "\r\n";
        EXPECT_EQ(
            request(served.port, "GET /set?i0=4&key=" + kKey + " HTTP/1.1\r\n" + referer + "\r\n").reply,
            "values set");
        ASSERT_TRUE(served.waitListening());
        // The client gets its own path back, key and all.
        EXPECT_NE(request(served.port, "GET /nothing?a=1&key=" + kKey + " HTTP/1.0\r\n\r\n").reply.find(kKey),
                  std::string::npos);
        ASSERT_TRUE(served.waitListening());
        const std::string page = request(served.port, "GET /h?key=" + kKey + " HTTP/1.1\r\n\r\n").reply;
        EXPECT_EQ(page.substr(0, page.find("\r\n\r\n") + 2),
                  "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(linking.size()) +
                      "\r\nContent-Type: text/html\r\nReferrer-Policy: no-referrer\r\n");
        ASSERT_TRUE(served.waitListening());
        EXPECT_EQ(served.server->outInts[0], 4);
    }
    JServerAdmission::setChangeKey("");
    const std::vector<std::string> lines = debug.taken();
    int hidden = 0;
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find(kKey), std::string::npos) << line;
        hidden += line.find("key=\u2026") != std::string::npos ? 1 : 0;
    }
    // The path and the request text of each request, the Referer, and the help text.
    EXPECT_GE(hidden, 7);
}

}  // namespace
}  // namespace server_test
