// The console at a terminal, as a person types at it: the banner, history with the Up arrow,
// editing with the cursor keys, lines that come while a line is half typed (which stays), and
// what Ctrl-C and Ctrl-D say.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

#include "PatchhostProcess.h"
#include "TestSupport.h"

namespace {

const char* const kPrompt = "patchhost> ";
const char* const kUp = "\x1b[A";
const char* const kLeft = "\x1b[D";

// A server whose first integer output feeds a print module.
std::string servedPatch(int port) {
    return R"({"modules": [{"name": "server", "class": "XServer2", "content": {"port": )" +
           std::to_string(port) +
           R"(}}, {"name": "show", "class": "print"}],
  "links": [["server.int_0", "show.int"]], "start": [["server.readInput", 1]]})";
}

class LineEditingTest : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef PATCHHOST_LINE_EDITING
        GTEST_SKIP() << "built without line editing";
#endif
    }

    // Starts patchhost on a terminal with the served patch, and waits for its first prompt
    // below the banner and the server's line.
    void start() {
        host = std::make_unique<PatchhostProcess>(
            std::vector<std::string>{"--plugins", PM_PLUGIN_DIR,
                                     writeScratchFile("served.json", servedPatch(port))},
            PatchhostProcess::Input::terminal);
        ASSERT_TRUE(shows({"patchhost: type help for the commands, quit or Ctrl-C to stop",
                           "server serves http://127.0.0.1:" + std::to_string(port) + "/h"},
                          kPrompt));
    }

    // Whether the screen comes to end in these rows and then the cursor's row, which reads
    // cursorRow (trailing blanks aside).
    bool shows(const std::vector<std::string>& above, std::string cursorRow) {
        cursorRow.erase(cursorRow.find_last_not_of(' ') + 1);
        const bool held = host->waitForScreen([&](const TerminalScreen& screen) {
            const std::vector<std::string> rows = screen.rows();
            if (screen.cursorRow() != cursorRow || rows.size() < above.size() + 1) {
                return false;
            }
            return std::equal(above.begin(), above.end(), rows.end() - static_cast<long>(above.size()) - 1);
        });
        if (!held) {
            ADD_FAILURE() << "the screen:\n" << host->screen().text();
        }
        return held;
    }

    const int port = testing_support::freePort();
    std::unique_ptr<PatchhostProcess> host;
};

TEST_F(LineEditingTest, UpRecallsEarlierLinesAndTheCursorKeysEditTheLine) {
    ASSERT_NO_FATAL_FAILURE(start());
    host->write("send show.int 7\r");
    ASSERT_TRUE(shows({"patchhost> send show.int 7", "show int 7"}, kPrompt));
    host->write(kUp);  // the line comes back to be run again
    ASSERT_TRUE(shows({"show int 7"}, "patchhost> send show.int 7"));
    host->write("\r");
    ASSERT_TRUE(shows({"patchhost> send show.int 7", "show int 7"}, kPrompt));

    host->write("send show.int 8" + std::string(kLeft) + "9\r");  // 9 goes in before the 8
    ASSERT_TRUE(shows({"patchhost> send show.int 98", "show int 98"}, kPrompt));
    // A line run twice is in the history once: two steps back is the first line.
    host->write(std::string(kUp) + kUp + "\r");
    ASSERT_TRUE(shows({"patchhost> send show.int 7", "show int 7"}, kPrompt));

    host->write("quit\r");
    EXPECT_EQ(host->waitForExit(), 0);
}

// Print lines and watched values that come while a line is half typed are written above it;
// the prompt and the half line are drawn again below, and the line goes on from there.
TEST_F(LineEditingTest, LinesThatComeWhileALineIsTypedGoAboveIt) {
    ASSERT_NO_FATAL_FAILURE(start());
    host->write("watch server.int_0\r");
    ASSERT_TRUE(shows({"watching server.int_0"}, kPrompt));
    host->write("send show.int 4");
    ASSERT_TRUE(shows({}, "patchhost> send show.int 4"));

    ASSERT_NE(fetchPage(port, "/set?i0=1").find("values set"), std::string::npos);
    ASSERT_TRUE(shows({"server.int_0 1", "show int 1"}, "patchhost> send show.int 4"));

    host->write("2\r");
    ASSERT_TRUE(shows({"patchhost> send show.int 42", "show int 42"}, kPrompt));
    host->write("quit\r");
    EXPECT_EQ(host->waitForExit(), 0);
}

// Ctrl-C at the prompt stops patchhost as SIGINT always has, cleanly, and says so in place of
// the prompt; Ctrl-D ends the console's input and says that the patch runs on.
TEST_F(LineEditingTest, CtrlCAndCtrlDSayHowPatchhostGoesOn) {
    struct Case {
        const char* key;
        const char* line;
        bool exits;
    } cases[] = {
        {"\x03", "stopping the patch: patchhost ends within 3 s (a second Ctrl-C ends it at once)", true},
        {"\x04", "end of console input: the patch runs on until Ctrl-C or a stop signal", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_NO_FATAL_FAILURE(start());
        if (c.exits) {
            host->write("send show");  // a half line goes with the prompt
        }
        host->write(c.key);
        ASSERT_TRUE(shows({"server serves http://127.0.0.1:" + std::to_string(port) + "/h", c.line}, ""));
        if (c.exits) {
            const std::optional<int> status = host->waitForExit();
            ASSERT_TRUE(status.has_value());
            EXPECT_TRUE(exitedNormally(*status) && exitStatusOf(*status) == 0) << *status;
            continue;
        }
        // The patch still serves, and its lines still reach the terminal.
        ASSERT_NE(fetchPage(port, "/set?i0=5").find("values set"), std::string::npos);
        ASSERT_TRUE(shows({c.line, "show int 5"}, ""));
        host->signal(SIGTERM);
        EXPECT_EQ(host->waitForExit(), 0);
    }
}

// "./run.sh 2> server.log": standard error goes to a file, standard input and output stay on the
// terminal. The banner, the prompt and the line being typed are the terminal's, with the line
// editor and without one (TERM=dumb); the file gets the lines of the log alone.
TEST(ConsoleTerminalTest, TheBannerAndThePromptStayOnTheTerminalWhenErrorsGoToAFile) {
    if (testing_support::kOnWindows) {
        GTEST_SKIP() << "Linux only: a pseudo-terminal";
    }
    for (const char* terminalType : {"xterm", "dumb"}) {
        SCOPED_TRACE(terminalType);
        const int port = testing_support::freePort();
        PatchhostProcess::Options options;
        options.input = PatchhostProcess::Input::terminalWithErrorsToPipe;
        options.environment = {std::string("TERM=") + terminalType};
        PatchhostProcess host(
            {"--plugins", PM_PLUGIN_DIR, writeScratchFile("served.json", servedPatch(port))}, options);
        const auto showsRow = [](const TerminalScreen& screen, const std::string& text) {
            const std::vector<std::string> rows = screen.rows();
            return std::any_of(rows.begin(), rows.end(),
                               [&](const std::string& row) { return row.find(text) != std::string::npos; });
        };
        EXPECT_EQ(host.errLine(), "server serves http://127.0.0.1:" + std::to_string(port) + "/h");
        ASSERT_TRUE(host.waitForScreen([&](const TerminalScreen& screen) {
            return showsRow(screen, "patchhost: type help for the commands, quit or Ctrl-C to stop") &&
                   screen.cursorRow() == "patchhost>";
        })) << host.screen().text();

        host.write("send show.int 7\n");  // (the test's terminal reads raw: a line ends in a line feed)
        ASSERT_TRUE(host.waitForScreen([&](const TerminalScreen& screen) {
            return showsRow(screen, "show int 7") && screen.cursorRow() == "patchhost>";
        })) << host.screen().text();
        host.write("frobnicate\n");
        const std::optional<std::string> error = host.errLine();
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->rfind("error: unknown command \"frobnicate\"", 0), 0u) << *error;
        host.write("quit\n");
        EXPECT_EQ(host.waitForExit(), 0);
        EXPECT_EQ(host.errLine(std::chrono::milliseconds(0)), std::nullopt);
        EXPECT_FALSE(showsRow(host.screen(), "server serves")) << host.screen().text();
    }
}

}  // namespace
