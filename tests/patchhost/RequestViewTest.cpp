// The console's view of the requests the servers answer: at a terminal, "requests on" shows a
// line for each request (the client, the path with its key shown as "key=…", the reply, and
// what a set request set and passed over), "requests off" stops it; --show-requests shows
// them from the start.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PatchhostProcess.h"
#include "TestSupport.h"

namespace {

const std::string kKey = "request-view-key-0123";

std::string servedPatch(int port) {
    return R"({"modules": [{"name": "server", "class": "XServer2", "content": {"port": )" +
           std::to_string(port) +
           R"(}}, {"name": "show", "class": "print"}], "start": [["server.readInput", 1]]})";
}

// The screen's rows as one text, so that a line wrapped at the screen's edge reads whole.
std::string screenText(const TerminalScreen& screen) {
    std::string text;
    for (const std::string& row : screen.rows()) {
        text += row;
    }
    return text;
}

class RequestViewTest : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef PATCHHOST_LINE_EDITING
        GTEST_SKIP() << "built without line editing";
#endif
    }

    bool shows(const std::string& text) {
        const bool held = host->waitForScreen(
            [&](const TerminalScreen& screen) { return screenText(screen).find(text) != std::string::npos; });
        if (!held) {
            ADD_FAILURE() << "not on the screen: " << text << "\nthe screen:\n" << host->screen().text();
        }
        return held;
    }

    const int port = testing_support::freePort();
    std::unique_ptr<PatchhostProcess> host;
};

TEST_F(RequestViewTest, RequestsOnShowsEachRequestAndWhatItSetUntilRequestsOff) {
    host = std::make_unique<PatchhostProcess>(
        std::vector<std::string>{"--plugins", PM_PLUGIN_DIR, "--set-key", kKey,
                                 writeScratchFile("served.json", servedPatch(port))},
        PatchhostProcess::Input::terminal);
    ASSERT_TRUE(shows("set requests need key=\u2026 (the key given to patchhost)"));
    host->write("requests on\r");
    ASSERT_TRUE(shows("showing requests (requests off stops it)"));

    // Every set request is answered "values set"; the line says what it did.
    EXPECT_EQ(fetchPage(port, "/set?i0=12abc&i10=5&r0=1,5&key=" + kKey), "values set");
    const std::string client = "server 127.0.0.1:";
    ASSERT_TRUE(
        shows(" /set?i0=12abc&i10=5&r0=1,5&key=\u2026 -> values set; set i0=12 (from \"12abc\"), r0=1 (from "
              "\"1,5\"); passed over i10=5 (index 0 to 9 only)"));
    EXPECT_EQ(fetchPage(port, "/set?i1=3"), "values not set: key required");
    ASSERT_TRUE(shows(" /set?i1=3 -> values not set: key required; nothing set"));
    EXPECT_EQ(fetchPage(port, "/i"), "0,0,0,0,0,0,0,0,0,0");  // the inputs, which set requests leave alone
    ASSERT_TRUE(shows(" /i -> 0,0,0,0,0,0,0,0,0,0"));
    EXPECT_NE(screenText(host->screen()).find(client), std::string::npos);

    host->write("requests off\r");
    ASSERT_TRUE(shows("not showing requests"));
    EXPECT_EQ(fetchPage(port, "/s"), ",,,,,,,,,");
    host->write("send show.int 77\r");
    ASSERT_TRUE(shows("show int 77"));
    EXPECT_EQ(screenText(host->screen()).find(" /s -> "), std::string::npos);
    EXPECT_EQ(screenText(host->screen()).find(kKey), std::string::npos);  // the key, nowhere

    host->write("requests maybe\r");
    ASSERT_TRUE(shows("error: requests takes on or off, not \"maybe\""));
    host->write("quit\r");
    EXPECT_EQ(host->waitForExit(), 0);
}

TEST(RequestViewPipedTest, ShowRequestsShowsThemFromTheStart) {
    const int port = testing_support::freePort();
    PatchhostProcess host(
        {"--plugins", PM_PLUGIN_DIR, "--show-requests", writeScratchFile("served.json", servedPatch(port))});
    EXPECT_EQ(host.errLine(), "server serves http://127.0.0.1:" + std::to_string(port) + "/h");
    EXPECT_EQ(fetchPage(port, "/nothing"),
              "nothing requested: i ==> requests ints, r ==> requests reals, s ==> "
              "requests strings<br>Requested URL was '/nothing'<br>");
    const std::optional<std::string> line = host.errLine();
    ASSERT_TRUE(line.has_value());
    EXPECT_TRUE(line->starts_with("server 127.0.0.1:")) << *line;
    EXPECT_TRUE(line->ends_with(" /nothing -> help text")) << *line;
    host.write("quit\n");
    EXPECT_EQ(host.waitForExit(), 0);
}

}  // namespace
