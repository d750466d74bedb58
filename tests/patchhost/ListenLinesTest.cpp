// The lines on standard error that say where each server of a patch is reached, or why it is
// not and how to start it again, as a person starting patchhost sees them.
#include <gtest/gtest.h>

#include <algorithm>

#include "PatchhostProcess.h"
#include "TestSupport.h"

namespace {

std::string twoServersPatch(int port) {
    const std::string content = R"("content": {"port": )" + std::to_string(port) + "}";
    return R"({"modules": [{"name": "first", "class": "XServer2", )" + content + R"(},
                {"name": "second", "class": "XServer2", )" +
           content + R"(}],
  "start": [["first.readInput", 1], ["second.readInput", 1]]})";
}

// The next line of standard error that starts with one of the prefixes; the modules' own
// debug lines share the stream and are passed over.
std::optional<std::string> nextLine(PatchhostProcess& host, const std::vector<std::string>& prefixes) {
    while (std::optional<std::string> line = host.errLine()) {
        for (const std::string& prefix : prefixes) {
            if (line->rfind(prefix, 0) == 0) {
                return line;
            }
        }
    }
    return std::nullopt;
}

// Two servers on one port: one serves, the other says why it cannot and how to start it
// again; done as it says, it serves, and is reported once however many clients it serves.
TEST(ListenLinesTest, ServerThatCannotListenSaysWhyAndHowToStartItAgain) {
    const int port = testing_support::freePort();
    const std::string where = "127.0.0.1:" + std::to_string(port);
    PatchhostProcess host({"--plugins", PM_PLUGIN_DIR, writeScratchFile("two.json", twoServersPatch(port))});

    std::string serving, refused;
    for (int i = 0; i < 2; ++i) {
        std::optional<std::string> line = nextLine(host, {"first ", "second "});
        ASSERT_TRUE(line.has_value());
        const std::string name = line->substr(0, line->find(' '));
        if (*line == name + " serves http://" + where + "/h") {
            serving = name;
        } else {
            // Both may bind (SO_REUSEADDR); then the second one's listen fails. The module's
            // own lines say which call failed; this one says the rest, and the system's words
            // once (Windows adds the error's number to them).
            refused = name;
            const std::string inUse = testing_support::kOnWindows
                                          ? "Address already in use (WSAGetLastError 10048)"
                                          : "Address already in use";
            EXPECT_EQ(*line, name + " cannot listen on " + where + ": " + inUse + "; free the port (or set " +
                                 name + ".port to another), then: send " + name + ".readInput 1");
        }
    }
    ASSERT_FALSE(serving.empty());
    ASSERT_FALSE(refused.empty());

    host.write("send " + serving + ".readInput 0\nsend " + refused + ".readInput 1\n");
    EXPECT_EQ(nextLine(host, {"first ", "second "}), refused + " serves http://" + where + "/h");
    EXPECT_NE(fetchPage(port, "/set?i0=1").find("values set"), std::string::npos);
    EXPECT_NE(fetchPage(port, "/x").find("methodResponse"), std::string::npos);
    // Each client is served by a new listener; none of them is a new start.
    host.write("frobnicate\n");
    std::optional<std::string> next = nextLine(host, {"first ", "second ", "error: "});
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(next->rfind("error: ", 0), 0u) << *next;
    host.write("quit\n");
    EXPECT_EQ(host.waitForExit(), 0);
}

TEST(ListenLinesTest, AnIpv6AddressIsWrittenInBrackets) {
    const int port = testing_support::freePort();
    const std::string patch = R"({"modules": [{"name": "server", "class": "XServer2",
      "content": {"port": )" + std::to_string(port) +
                              R"(}}], "start": [["server.readInput", 1]]})";
    PatchhostProcess host({"--plugins", PM_PLUGIN_DIR, "--bind", "::1", writeScratchFile("six.json", patch)});
    std::optional<std::string> line = nextLine(host, {"server ", "patchhost: --bind: "});
    ASSERT_TRUE(line.has_value());
    if (line->find("cannot listen") != std::string::npos || line->rfind("patchhost: --bind: ", 0) == 0) {
        GTEST_SKIP() << "no IPv6 here: " << *line;
    }
    EXPECT_EQ(*line, "server serves http://[::1]:" + std::to_string(port) + "/h");
    host.write("quit\n");
    EXPECT_EQ(host.waitForExit(), 0);
}

}  // namespace
