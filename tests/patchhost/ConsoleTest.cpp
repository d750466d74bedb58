// The console of a running patchhost: list, get, send, props and set, and what a bad command
// does (one error line, nothing changed).
#include <gtest/gtest.h>

#include <algorithm>

#include "PatchhostProcess.h"
#include "ShellCommand.h"
#include "TempFolder.h"
#include "TestSupport.h"

namespace {

// An echo module whose outputs feed a print module, and a start value that reaches it.
const char* const kEchoPatch = R"({
  "modules": [{"name": "echo", "class": "PatchhostEcho",
               "content": {"count": 3, "label": "a b"}},
              {"name": "show", "class": "print"}],
  "links": [["echo.int", "show.int"], ["echo.real", "show.real"],
            ["echo.string", "show.string"]],
  "start": [["echo.int", 5]]
})";

class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        host = std::make_unique<PatchhostProcess>(std::vector<std::string>{
            "--plugins", echoPluginFolder(), writeScratchFile("echo.json", kEchoPatch)});
        ASSERT_EQ(host->outLine(), "show int 5");  // the start value, sent as if from a link
    }
    void TearDown() override {
        host->write("quit\n");
        EXPECT_EQ(host->waitForExit(), 0);
    }
    std::unique_ptr<PatchhostProcess> host;
};

bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST_F(ConsoleTest, ListGivesEachModuleALineAndListModuleItsPorts) {
    host->write("list\nlist echo\nlist show\nget echo.int\n");
    std::vector<std::string> lines = host->outLinesUntil("5");
    const std::vector<std::string> expected = {
        // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): the long lines are split to fit
        "echo PatchhostEcho: 3 inputs, 3 outputs; links int -> show.int, real -> show.real, "
        "string -> show.string",
        "show print: 3 inputs, 0 outputs; links int <- echo.int, real <- echo.real, "
        "string <- echo.string",
        "echo PatchhostEcho: 3 inputs, 3 outputs",
        "  input 0 int integer",
        "  input 1 real real",
        "  input 2 string string",
        "  output 0 int integer -> show.int",
        "  output 1 real real -> show.real",
        "  output 2 string string -> show.string",
        "show print: 3 inputs, 0 outputs",
        "  input 0 int integer <- echo.int",
        "  input 1 real real <- echo.real",
        "  input 2 string string <- echo.string"};
    EXPECT_EQ(lines, expected);
}

// A session of link, unlink, links, get of inputs and outputs, watch and unwatch: each
// command's output lines, or the part of its one error line.
TEST_F(ConsoleTest, LinksInputValuesAndWatchesChangeAndShowThePatch) {
    const std::string marker = "end-of-reply";
    host->write("send echo.string " + marker + "\n");
    ASSERT_EQ(host->outLine(), "show string " + marker);
    struct Step {
        const char* command;
        std::vector<std::string> lines;
        const char* error;  // a part of the one error line, or null
    } steps[] = {
        {"links", {"echo.int -> show.int", "echo.real -> show.real", "echo.string -> show.string"}, nullptr},
        {"unlink echo.real show.real", {"unlinked echo.real -> show.real"}, nullptr},
        {"send echo.real 2.5", {}, nullptr},  // reaches show no more
        {"get show.real", {}, "no value has reached input \"real\" of \"show\" yet"},
        {"get echo.real", {"2.5"}, nullptr},
        {"link echo.real show.real", {"linked echo.real -> show.real"}, nullptr},
        {"links", {"echo.int -> show.int", "echo.string -> show.string", "echo.real -> show.real"}, nullptr},
        {"send echo.real 1.5", {"show real 1.5"}, nullptr},
        // An input's last value: by a link, by the start value, by send.
        {"get show.real", {"1.5"}, nullptr},
        {"get show.int", {"5"}, nullptr},
        {"get echo.in:int", {"5"}, nullptr},
        {"get echo.out:real", {"1.5"}, nullptr},
        {"get echo.in:nothing", {}, "module \"echo\" has no input \"nothing\""},
        {"get show.out:int", {}, "module \"show\" has no output \"int\""},
        {"link echo.real show.real", {}, "they are linked already"},
        {"link echo.int show.real", {}, "the output carries integer values, the input takes real"},
        {"link echo.nothing show.real", {}, "module \"echo\" has no output \"nothing\""},
        {"link echo.int show.nothing", {}, "module \"show\" has no input \"nothing\""},
        {"link echo.int", {}, "link needs MODULE.OUTPUT MODULE.INPUT"},
        {"unlink echo.int show.int extra", {}, "takes only MODULE.OUTPUT MODULE.INPUT"},
        {"unlink echo.int show.real", {}, "echo.int is not linked to show.real"},
        // A watched value comes before what it causes downstream.
        {"watch echo.real", {"watching echo.real"}, nullptr},
        {"watch echo.real", {}, "echo.real is watched already"},
        {"watch show.int", {}, "module \"show\" has no output \"int\""},
        {"send echo.real 3", {"echo.real 3", "show real 3"}, nullptr},
        {"unwatch", {"unwatched echo.real"}, nullptr},
        {"send echo.real 4", {"show real 4"}, nullptr},
        {"unwatch echo.real", {}, "echo.real is not watched"},
        {"unwatch", {}, "nothing is watched"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.command);
        host->write(std::string(step.command) + "\nget echo.string\n");
        EXPECT_EQ(host->outLinesUntil(marker), step.lines);
        // Written before the marker's reply, so it is in the pipe by now.
        std::optional<std::string> error = host->errLine(std::chrono::milliseconds(20));
        if (!step.error) {
            EXPECT_EQ(error, std::nullopt);
            continue;
        }
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->rfind("error: ", 0), 0u) << *error;
        EXPECT_NE(error->find(step.error), std::string::npos) << *error;
    }

    // What the console linked is saved with the patch.
    const std::string saved = writeScratchFile("linked.json", "");
    host->write("save " + saved + "\n");
    EXPECT_EQ(host->outLine(), "saved " + saved);
    EXPECT_NE(testing_support::readBytes(saved).find("\"echo.real\",\n      \"show.real\""),
              std::string::npos);
}

// A patch file holds UTF-8 only: a text of other bytes, set from the console, makes save refuse
// with one error line and leaves the file as it was.
TEST_F(ConsoleTest, SaveRefusesATextThatIsNotUtf8AndWritesNothing) {
    const std::string file = writeScratchFile("kept.json", "as it was");
    host->write(
        "set echo.label a\xff\x8a"
        "b\n");
    EXPECT_EQ(host->outLine().value_or("").substr(0, 15), "set echo.label ");
    host->write("save " + file + "\n");
    const std::optional<std::string> error = host->errLine(std::chrono::milliseconds(5000));
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find("stores \"label\" as text that is not UTF-8"), std::string::npos) << *error;
    EXPECT_EQ(testing_support::readBytes(file), "as it was");
}

TEST_F(ConsoleTest, SendReachesTheLinkedModulesAndGetFetchesTheOutput) {
    host->write("send echo.real 2.5\n");
    EXPECT_EQ(host->outLine(), "show real 2.5");
    // A string is the rest of the line, inner and trailing blanks included.
    host->write("send echo.string hello,  world \n");
    EXPECT_EQ(host->outLine(), "show string hello,  world ");
    host->write("send echo.int -2147483648\n");
    EXPECT_EQ(host->outLine(), "show int -2147483648");

    host->write("get echo.real\nget echo.string\nget echo.int\n");
    EXPECT_EQ(host->outLine(), "2.5");
    EXPECT_EQ(host->outLine(), "hello,  world ");
    EXPECT_EQ(host->outLine(), "-2147483648");
    EXPECT_EQ(host->errLine(std::chrono::milliseconds(100)), std::nullopt);
}

TEST_F(ConsoleTest, PropsListsKindsValuesBoundsAndChoices) {
    host->write("props echo\nget echo.int\n");
    std::vector<std::string> lines = host->outLinesUntil("5");
    EXPECT_TRUE(contains(lines, "count integer 3 0..10"));
    EXPECT_TRUE(contains(lines, "mode choice 0 0=off 1=on"));
    EXPECT_TRUE(contains(lines, "label string \"a b\""));

    host->write("set echo.count 10\nset echo.mode on\nset echo.label a longer label\n");
    EXPECT_EQ(host->outLine(), "set echo.count 10");
    EXPECT_EQ(host->outLine(), "set echo.mode on");
    EXPECT_EQ(host->outLine(), "set echo.label a longer label");
    host->write("set echo.mode 0\nprops echo\nget echo.int\n");
    EXPECT_EQ(host->outLine(), "set echo.mode 0");
    lines = host->outLinesUntil("5");
    EXPECT_TRUE(contains(lines, "count integer 10 0..10"));
    EXPECT_TRUE(contains(lines, "mode choice 0 0=off 1=on"));
    EXPECT_TRUE(contains(lines, "label string \"a longer label\""));
}

TEST_F(ConsoleTest, BadCommandGivesOneErrorLineAndChangesNothing) {
    struct Case {
        const char* command;
        const char* error;  // a part of the one error line
    } cases[] = {
        {"send echo.int 12x", "\"12x\" is not a 32-bit integer"},
        {"send echo.int \x1b[2J\x9b", "\"\\x1b[2J\\x9b\" is not a 32-bit integer"},
        {"send echo.int 2147483648", "is not a 32-bit integer"},
        {"send echo.int", "needs a value"},
        {"send echo.int  7", "\" 7\" is not a 32-bit integer"},
        {"send echo.real nan", "is not a finite number"},
        {"send echo.real 1.5.2", "is not a finite number"},
        {"send nobody.int 1", "no module \"nobody\""},
        // A module's name one letter off, as a port's tag or a class.
        {"send ehco.int 1", "send: no module \"ehco\"; did you mean \"echo\"?"},
        {"props Echo", "props: no module \"Echo\"; did you mean \"echo\"?"},
        {"set eco.count 2", "set: no module \"eco\"; did you mean \"echo\"?"},
        {"get shw.int", "get: no module \"shw\"; did you mean \"show\"?"},
        {"send echo.nothing 1", "module \"echo\" has no input \"nothing\""},
        {"send echo 1", "\"echo\" is not a port name"},
        {"get echo.nothing", "module \"echo\" has no output or input \"nothing\""},
        {"get echo.int extra", "takes only MODULE.TAG"},
        {"frobnicate", "unknown command \"frobnicate\""},
        {"list everything", "list: no module \"everything\""},
        {"list echo int extra", "list takes only a module name and a port, not \"echo int extra\""},
        {"list echo Int2", "list: module \"echo\" has no port \"Int2\"; did you mean \"int\"?"},
        {"links echo", "links takes no arguments"},
        {"props nobody", "no module \"nobody\""},
        {"set echo.count 11", "takes 0 to 10, not 11"},
        {"set echo.count ten", "takes an integer, not \"ten\""},
        {"set echo.mode maybe", "takes 0 or off, 1 or on, not \"maybe\""},
        {"set echo.nothing 1", "no property \"nothing\""},
        {"set echo.frozen water", "the module refused property \"frozen\""},
        {"set echo.count", "needs a value"},
        {"save /nonexistent-folder/patch.json", "cannot be written"},
        // (The Windows build writes no PNG: an SVG meets the missing folder there.)
        {testing_support::kOnWindows ? "render /nonexistent-folder/patch.svg"
                                     : "render /nonexistent-folder/patch.png",
         "cannot be written"},
        {"render picture.bmp", "must be a .png or an .svg file"},
        {"save", "save needs a file name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        host->write(std::string(c.command) + "\n");
        std::optional<std::string> line = host->errLine();
        ASSERT_TRUE(line.has_value());
        EXPECT_EQ(line->rfind("error: ", 0), 0u) << *line;
        EXPECT_NE(line->find(c.error), std::string::npos) << *line;
        // Nothing reached the print module and nothing changed: the next output line is the
        // value from before, and no second error line follows.
        host->write("get echo.int\nprops echo\nget echo.int\n");
        EXPECT_EQ(host->outLine(), "5");
        std::vector<std::string> props = host->outLinesUntil("5");
        EXPECT_TRUE(contains(props, "count integer 3 0..10"));
        EXPECT_TRUE(contains(props, "mode choice 0 0=off 1=on"));
        EXPECT_EQ(host->errLine(std::chrono::milliseconds(20)), std::nullopt);
    }
}

TEST_F(ConsoleTest, HelpGivesEachCommandOneLine) {
    host->write("help\nget echo.int\n");
    const std::vector<std::string> lines = host->outLinesUntil("5");
    std::vector<std::string> commands;
    for (const std::string& line : lines) {
        commands.push_back(line.substr(0, line.find(' ')));
        EXPECT_NE(line.find("  "), std::string::npos) << line;  // the usage, then what it does
        EXPECT_NE(line.back(), ' ') << line;
    }
    const std::vector<std::string> expected = {"send",  "get",  "get",    "list",     "list",    "list",
                                               "links", "link", "unlink", "watch",    "unwatch", "props",
                                               "set",   "save", "render", "requests", "help",    "quit"};
    EXPECT_EQ(commands, expected);
}

// XServer2's inputs and outputs share tags: get reads the output, get MODULE.in:TAG the input;
// watch prints what a web client sets, announced on the server's thread.
TEST(ConsoleServerTest, GetTellsSharedTagsApartAndWatchShowsWhatAClientSets) {
    const int port = testing_support::freePort();
    const std::string patch = R"({"modules": [{"name": "server", "class": "XServer2",
        "content": {"port": )" +
                              std::to_string(port) + R"(, "synchOutputsWithInputs": 0}}],
      "start": [["server.readInput", 1]]})";
    PatchhostProcess host({"--plugins", PM_PLUGIN_DIR, writeScratchFile("server.json", patch)});
    ASSERT_EQ(host.errLine(), "server serves http://127.0.0.1:" + std::to_string(port) + "/h");
    host.write("send server.int_0 7\nget server.int_0\nget server.in:int_0\nwatch server.int_0\n");
    EXPECT_EQ(host.outLine(), "0");
    EXPECT_EQ(host.outLine(), "7");
    EXPECT_EQ(host.outLine(), "watching server.int_0");
    EXPECT_NE(fetchPage(port, "/set?i0=3&i1=4").find("values set"), std::string::npos);
    EXPECT_EQ(host.outLine(), "server.int_0 3");
    host.write("get server.int_0\nget server.in:int_0\n");
    EXPECT_EQ(host.outLine(), "3");
    EXPECT_EQ(host.outLine(), "7");
    // Alike ports without links in ranges, the one port asked for alone.
    host.write("list server\nlist server int_1\n");
    const std::vector<std::string> listed = {
        "server XServer2: 302 inputs, 300 outputs",
        "  input 0 readInput integer",
        "  input 1 templateText string",
        "  inputs 2-101 int_0 \u2026 int_99 integer",
        "  inputs 102-201 real_0 \u2026 real_99 real",
        "  inputs 202-301 string_0 \u2026 string_99 string",
        "  outputs 0-299 int_0 real_0 string_0 \u2026 int_99 real_99 string_99 integer real string",
        "server XServer2: 302 inputs, 300 outputs",
        "  input 3 int_1 integer",
        "  output 3 int_1 integer"};
    for (const std::string& line : listed) {
        EXPECT_EQ(host.outLine(), line);
    }
    // A setting that waits for something says so.
    host.write("set server.port 8085\nset server.debug off\nquit\n");
    EXPECT_EQ(host.outLine(),
              "set server.port 8085 (a running server keeps its port until it starts again: send "
              "server.readInput 0, then send server.readInput 1)");
    EXPECT_EQ(host.outLine(), "set server.debug off");
    EXPECT_EQ(host.waitForExit(), 0);
}

// A set request that sets one output again and again: the linked print module and watch show
// each setting's value, in order, although the server's thread has set them all before the
// host's thread delivers the first.
TEST(ConsoleServerTest, EachSettingOfASetRequestIsPrintedAndWatchedWithItsValue) {
    const int port = testing_support::freePort();
    const std::string patch = R"({"modules": [{"name": "server", "class": "XServer2",
        "content": {"port": )" +
                              std::to_string(port) + R"(}}, {"name": "show", "class": "print"}],
      "links": [["server.int_0", "show.int"]],
      "start": [["server.readInput", 1]]})";
    PatchhostProcess host({"--plugins", PM_PLUGIN_DIR, writeScratchFile("server.json", patch)});
    ASSERT_EQ(host.errLine(), "server serves http://127.0.0.1:" + std::to_string(port) + "/h");
    host.write("watch server.int_0\n");
    ASSERT_EQ(host.outLine(), "watching server.int_0");
    EXPECT_NE(fetchPage(port, "/set?i0=1&i0=2&i0=3&r0=1&i0=4").find("values set"), std::string::npos);
    for (const char* value : {"1", "2", "3", "4"}) {
        EXPECT_EQ(host.outLine(), std::string("server.int_0 ") + value);
        EXPECT_EQ(host.outLine(), std::string("show int ") + value);
    }
    host.write("quit\n");
    EXPECT_EQ(host.waitForExit(), 0);
}

// A port from stored content beyond what the dialog offers: props shows it apart from the range
// that set takes, and set, which refuses it, says how to store it where content keeps it so.
TEST(ConsoleServerTest, ValuesBeyondTheDialogShowApartAndSetSaysHowToStoreThem) {
    const std::string patch = R"({"modules": [{"name": "server", "class": "XServer2",
        "content": {"port": 20000}}]})";
    PatchhostProcess host({"--plugins", PM_PLUGIN_DIR, writeScratchFile("server.json", patch)});
    host.write("props server\nget server.int_0\n");
    const std::vector<std::string> props = host.outLinesUntil("0");
    EXPECT_TRUE(contains(props, "port integer 20000 (stored; set takes 80..10000)"));
    EXPECT_TRUE(contains(props, "numberOutputValues integer 1 1..100"));
    struct Case {
        const char* command;
        const char* error;  // the whole error line
    } cases[] = {
        {"set server.port 20000",
         R"(error: set server.port: property "port" takes 80 to 10000, not 20000; a patch file's content )"
         R"(stores it as it is: "content": {"port": 20000})"},
        // Content would refuse it, or read it as another value: nothing to store.
        {"set server.port 70000", R"(error: set server.port: property "port" takes 80 to 10000, not 70000)"},
        {"set server.htmlRefreshInterval 30001",
         R"(error: set server.htmlRefreshInterval: property "htmlRefreshInterval" takes 0 to 30000, not 30001)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        host.write(std::string(c.command) + "\n");
        EXPECT_EQ(host.errLine(), c.error);
    }
    host.write("get server.int_0\nprops server\nget server.int_0\nquit\n");
    EXPECT_EQ(host.outLine(), "0");
    EXPECT_TRUE(contains(host.outLinesUntil("0"), "port integer 20000 (stored; set takes 80..10000)"))
        << "nothing changed";
    EXPECT_EQ(host.waitForExit(), 0);
}

// A string that a network client sets holds whatever bytes it sent: the print module, watch
// and get write its control characters (C0, C1 in UTF-8 and as bytes, DEL) as \xNN, as the
// debug output does, so that no escape sequence reaches the terminal.
TEST(ConsoleServerTest, WhatAClientSetsReachesTheTerminalWithItsControlsEscaped) {
    const int port = testing_support::freePort();
    const std::string patch = R"({"modules": [{"name": "server", "class": "XServer2",
        "content": {"port": )" +
                              std::to_string(port) + R"(}}, {"name": "show", "class": "print"}],
      "links": [["server.string_0", "show.string"]], "start": [["server.readInput", 1]]})";
    PatchhostProcess host({"--plugins", PM_PLUGIN_DIR, writeScratchFile("server.json", patch)});
    ASSERT_EQ(host.errLine(), "server serves http://127.0.0.1:" + std::to_string(port) + "/h");
    host.write("watch server.string_0\n");
    EXPECT_EQ(host.outLine(), "watching server.string_0");
    // The raw bytes of the path, as no browser would send them: ESC [ 2 J, U+009B, DEL, a lone
    // 0x9B byte, and an e with an accent that stays.
    const testing_support::CommandOutput sent = testing_support::runCommand(
        "python3 -c 'import socket; s = socket.create_connection((\"127.0.0.1\", " + std::to_string(port) +
            ")); s.sendall(b\"GET /set?s0=a\\x1b[2J\\xc2\\x9b\\x7f\\x9b\\xc3\\xa9 HTTP/1.0\\r\\n\\r\\n\"); "
            "print(s.recv(100).decode())'",
        30);
    EXPECT_NE(sent.text.find("values set"), std::string::npos) << sent.text;
    const std::string shown = "a\\x1b[2J\\xc2\\x9b\\x7f\\x9b\xc3\xa9";
    EXPECT_EQ(host.outLine(), "server.string_0 " + shown);
    EXPECT_EQ(host.outLine(), "show string " + shown);
    host.write("get server.string_0\nquit\n");
    EXPECT_EQ(host.outLine(), shown);
    EXPECT_EQ(host.waitForExit(), 0);
}

// Piped input gets no banner and no prompt: the first line of standard error is the server's.
TEST(ConsolePromptTest, PipedInputGetsNoBannerAndNoPrompt) {
    const int port = testing_support::freePort();
    const std::string patch = R"({"modules": [{"name": "server", "class": "XServer2", "content": {"port": )" +
                              std::to_string(port) + R"(}}], "start": [["server.readInput", 1]]})";
    PatchhostProcess piped({"--plugins", PM_PLUGIN_DIR, writeScratchFile("prompt.json", patch)});
    EXPECT_EQ(piped.errLine(), "server serves http://127.0.0.1:" + std::to_string(port) + "/h");
    piped.write("frobnicate\nquit\n");
    const std::optional<std::string> error = piped.errLine();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->rfind("error: unknown command", 0), 0u) << *error;
    EXPECT_EQ(piped.waitForExit(), 0);
}

}  // namespace
