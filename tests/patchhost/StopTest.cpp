// How a running patchhost ends: quit, SIGINT and SIGTERM stop it cleanly with every module
// destroyed (a serving XServer2 included); the end of standard input leaves it serving, with
// work that the server thread hands to the host's thread still delivered at once.
#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include "PatchhostProcess.h"
#include "TestSupport.h"

namespace {

std::string servedPatch(int port) {
    return R"({"modules": [{"name": "server", "class": "XServer2", "content": {"port": )" +
           std::to_string(port) + R"(}}, {"name": "show", "class": "print"}],
  "links": [["server.int_0", "show.int"]],
  "start": [["server.readInput", 1]]})";
}

// Waits (bounded) until the server answers a set request.
bool setWhenServing(int port, const std::string& query) {
    return testing_support::waitUntil(
        [&] { return fetchPage(port, "/set?" + query).find("values set") != std::string::npos; },
        std::chrono::milliseconds(8000));
}

TEST(StopTest, QuitSigintAndSigtermStopAServingPatchCleanly) {
    struct Case {
        const char* what;
        int signal;  // 0: the quit command
    } cases[] = {{"quit", 0}, {"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (testing_support::kOnWindows && c.signal != 0) {
            testing_support::skipRow(c.what,
                                     "Linux only; Windows stops through its console handler, "
                                     "tested with Wine's Ctrl-C (tests/examples)");
            continue;
        }
        const int port = testing_support::freePort();
        PatchhostProcess host({writeScratchFile("served.json", servedPatch(port))});
        ASSERT_TRUE(setWhenServing(port, "i0=1"));  // the server thread runs
        EXPECT_EQ(host.outLine(), "show int 1");
        if (c.signal) {
            host.signal(c.signal);
        } else {
            host.write("quit\n");
        }
        std::optional<int> status = host.waitForExit();
        ASSERT_TRUE(status.has_value()) << "still running";
        EXPECT_TRUE(exitedNormally(*status)) << "ended by a signal";
        EXPECT_EQ(exitStatusOf(*status), 0);
    }
}

TEST(StopTest, EndOfInputLeavesThePatchServingAndDeliveringPromptly) {
    PM_LINUX_ONLY("ends the program with SIGTERM");
    const int port = testing_support::freePort();
    PatchhostProcess host({writeScratchFile("served.json", servedPatch(port))});
    host.closeInput();
    // The set request is announced on the server thread; with no console input at all the
    // host's thread still delivers it to the print module.
    ASSERT_TRUE(setWhenServing(port, "i0=42"));
    EXPECT_EQ(host.outLine(std::chrono::milliseconds(2000)), "show int 42");
    ASSERT_TRUE(setWhenServing(port, "i0=43"));
    EXPECT_EQ(host.outLine(std::chrono::milliseconds(2000)), "show int 43");
    EXPECT_EQ(host.waitForExit(std::chrono::milliseconds(0)), std::nullopt);
    host.signal(SIGTERM);
    EXPECT_EQ(host.waitForExit(), 0);
}

}  // namespace
