// Input that once hung, crashed or misled patchhost, each through the program as a user meets
// it: files that never end, a patch file nested without end, console lines too long or with a
// zero byte, control characters bound for the terminal, and a host's thread that never returns
// from its work. Each case ends the program within a bounded wait.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "PatchhostProcess.h"
#include "TestSupport.h"

namespace {

using namespace std::string_literals;

constexpr std::size_t kLineLimit = std::size_t{1} << 20;

const char* const kReaderPatch = R"({"modules": [{"name": "r", "class": "JLineTapObj"}]})";
const char* const kEchoPatch = R"({
  "modules": [{"name": "echo", "class": "PatchhostEcho"}, {"name": "show", "class": "print"}],
  "links": [["echo.int", "show.int"], ["echo.string", "show.string"]],
  "start": [["echo.int", 5]]
})";
// A module whose engine never returns: the host's thread is stuck in its work, and only the
// stop signals can end the program.
const std::string kStall = "send echo.string stall\n";

const std::string kTooLong = "error: a console line may hold at most 1048576 bytes; the line was not run";

struct Case {
    const char* fault;
    std::string patch;
    std::string input;             // console input, written once the program runs
    std::vector<std::string> out;  // its standard output, line by line
    std::vector<std::string> err;  // its standard error; {patch} stands for the patch's path
    std::vector<int> signals;      // sent once the output came
    int status;                    // how it exits, within a bounded wait
};

// A console line of exactly length bytes that sets echo's string.
std::string setStringLine(std::size_t length) {
    const std::string command = "send echo.string ";
    return command + std::string(length - command.size(), 'x');
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at; (at = text.find(from)) != std::string::npos;) {
        text.replace(at, from.size(), to);
    }
    return text;
}

#ifdef _WIN32
// FIFOs are Linux's: the rows that use one are skipped on Windows, and this stands in.
int mkfifo(const char*, int) { return 0; }
#endif

TEST(HostileInputTest, EachFaultEndsInItsAnswerAndTheProgramStillStops) {
    const std::filesystem::path folder =
        std::filesystem::path(writeScratchFile("reader.json", kReaderPatch)).parent_path();
    const std::string fifo = (folder / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A name a client or a file might send: escape sequences, C1 controls in UTF-8 and as a byte
    // of their own, and beside them a tab and characters that are no controls.
    const std::string shouting = (folder /
                                  "d\x1b[31m\x01\r\x7f\tz\xC2\x9B"
                                  "2J\x9B"
                                  "\xC3\xA9\xC4\x80")
                                     .string();
    if (!testing_support::kOnWindows) {
        std::filesystem::create_directory(shouting);  // Windows allows no control characters in names
    }
    const std::string shoutingShown = (folder /
                                       "d\\x1b[31m\\x01\\x0d\\x7f\tz\\xc2\\x9b"
                                       "2J\\x9b"
                                       "\xC3\xA9\xC4\x80")
                                          .string();
    const std::string xs = std::string(kLineLimit - 17, 'x');

    std::vector<Case> cases = {
        {"a FIFO without a writer is refused at once",
         kReaderPatch,
         "send r.filename " + fifo + "\nsend r.enabled 1\nget r.file_is_open\n",
         {"0"},
         {"JLineTapObj: not reading " + fifo + ": a FIFO, not a regular file"},
         {SIGTERM},
         0},
        {"a device that never ends is refused at once",
         kReaderPatch,
         "send r.filename /dev/zero\nsend r.enabled 1\nget r.file_is_open\n",
         {"0"},
         {"JLineTapObj: not reading /dev/zero: a character device, not a regular file"},
         {SIGTERM},
         0},
        {"control characters on the debug output are shown, not sent",
         kReaderPatch,
         "send r.filename " + shouting + "\nsend r.enabled 1\nget r.file_is_open\n",
         {"0"},
         {"JLineTapObj: not reading " + shoutingShown + ": a directory, not a regular file"},
         {SIGINT},
         0},
        {"a patch file nested without end is refused before it is parsed",
         std::string(100000, '[') + std::string(100000, ']'),
         "",
         {},
         {"patchhost: {patch}: values are nested deeper than 100 levels"},
         {},
         1},
        {"a console line of the limit runs",
         kEchoPatch,
         setStringLine(kLineLimit) + "\nquit\n",
         {"show int 5", "show string " + xs},
         {},
         {},
         0},
        {"a console line one byte over the limit is refused whole",
         kEchoPatch,
         setStringLine(kLineLimit + 1) + "\nsend echo.int 6\nquit\n",
         {"show int 5", "show int 6"},
         {kTooLong},
         {},
         0},
        {"a console line of several limits is refused once, its tail not run",
         kEchoPatch,
         setStringLine(3 * kLineLimit + 5) + " send echo.int 7\nsend echo.int 6\nquit\n",
         {"show int 5", "show int 6"},
         {kTooLong},
         {},
         0},
        {"a zero byte does not cut the error, and is shown escaped",
         kEchoPatch,
         "send echo.int 4\0 2\nquit\n"s,
         {"show int 5"},
         {"error: send echo.int: \"4\\x00 2\" is not a 32-bit integer"},
         {},
         0},
        {"a host's thread that never returns ends 3 s after the stop signal",
         kEchoPatch,
         kStall,
         {"show int 5", "show string stall"},
         {"patchhost: the patch did not stop within 3 s of the stop signal; exiting now"},
         {SIGTERM},
         1},
        {"a second stop signal ends it at once",
         kEchoPatch,
         kStall,
         {"show int 5", "show string stall"},
         {"patchhost: a second stop signal came; exiting now"},
         {SIGINT, SIGTERM},
         1},
    };
#ifdef _WIN32
    // Windows' own names that never end or never open: refused as a FIFO is on Linux.
    cases.push_back({"the null device is refused at once",
                     kReaderPatch,
                     "send r.filename C:\\NUL\nsend r.enabled 1\nget r.file_is_open\nquit\n",
                     {"0"},
                     {"JLineTapObj: not reading C:\\NUL: a character device, not a regular file"},
                     {},
                     0});
    cases.push_back({"a pipe name is refused at once",
                     kReaderPatch,
                     "send r.filename \\\\.\\pipe\\x\nsend r.enabled 1\nget r.file_is_open\nquit\n",
                     {"0"},
                     {"JLineTapObj: not reading \\\\.\\pipe\\x: a pipe, not a regular file"},
                     {},
                     0});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        const bool fifoOrDevice =
            c.input.find(fifo) != std::string::npos || c.input.find("/dev/") != std::string::npos;
        if (testing_support::kOnWindows && (fifoOrDevice || !c.signals.empty())) {
            // (The control characters' row ends by a signal too; Windows allows no such names.)
            testing_support::skipRow(c.fault,
                                     "Linux only: FIFOs, /dev and signals (Windows: the rows below)");
            continue;
        }
        const std::string patch = writeScratchFile("patch.json", c.patch);
        PatchhostProcess host({"--plugins", echoPluginFolder(), "--plugins", PM_PLUGIN_DIR, patch});
        host.write(c.input);
        for (const std::string& line : c.out) {
            EXPECT_EQ(host.outLine(), line);
        }
        for (const int number : c.signals) {
            host.signal(number);
        }
        for (const std::string& line : c.err) {
            EXPECT_EQ(host.errLine(), replaced(line, "{patch}", patch));
        }

        const std::optional<int> status = host.waitForExit(std::chrono::milliseconds(4000));
        ASSERT_TRUE(status.has_value()) << "still running";
        EXPECT_TRUE(exitedNormally(*status)) << "ended by a signal";
        EXPECT_EQ(exitStatusOf(*status), c.status);
        // Nothing more than those lines: the pipes end with the program.
        EXPECT_EQ(host.outLine(), std::nullopt);
        EXPECT_EQ(host.errLine(), std::nullopt);
    }
}

}  // namespace
