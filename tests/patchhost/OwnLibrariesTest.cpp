// The libraries of patchhost's own parts, pictures and line editing: loaded by the first run
// that needs them and by no other, and a library that is missing says so while the patch runs
// on. (Linux only: Windows builds have neither part.)
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "PatchhostProcess.h"
#include "TempFolder.h"
#include "TestSupport.h"

namespace {

// What the process has mapped of the library whose file name begins with stem, from
// /proc/PID/maps.
bool hasLoaded(const PatchhostProcess& host, const std::string& stem) {
    std::ifstream maps("/proc/" + std::to_string(host.processId()) + "/maps");
    std::stringstream all;
    all << maps.rdbuf();
    return all.str().find("/" + stem) != std::string::npos;
}

const char* const kPatch = R"({"modules": [{"name": "show", "class": "print"}]})";

TEST(OwnLibraries, PicturesAreLoadedByTheFirstRenderAndLineEditingNeverFromAPipe) {
    PM_LINUX_ONLY("the parts are libraries of their own on Linux");
    const std::string patch = writeScratchFile("parts.json", kPatch);
    const std::string png = writeScratchFile("parts.png", "");
    PatchhostProcess host({patch});
    host.write("nosuch\n");  // its error says that the console took its first line
    ASSERT_TRUE(host.errLine().has_value());
    for (const char* stem :
         {"libpatchhost-pictures", "libcairo", "libgvc", "libpatchhost-line-editing", "libedit"}) {
        EXPECT_FALSE(hasLoaded(host, stem)) << stem << " loaded before it was needed";
    }
    host.write("render " + png + "\n");
    EXPECT_EQ(host.outLine(), "rendered " + png);
    EXPECT_TRUE(hasLoaded(host, "libpatchhost-pictures"));
    EXPECT_TRUE(hasLoaded(host, "libcairo"));
#ifdef PATCHHOST_GRAPH_LAYOUT
    EXPECT_TRUE(hasLoaded(host, "libgvc"));
#endif
    EXPECT_FALSE(hasLoaded(host, "libpatchhost-line-editing"));
    host.write("quit\n");
    EXPECT_EQ(host.waitForExit(), 0);
}

// A patchhost whose parts' libraries are not where it looks for them (beside the host
// libraries, installed or built): a copy of the program in a folder of its own.
TEST(OwnLibraries, AMissingLibrarySaysSoAndThePatchRunsOn) {
    PM_LINUX_ONLY("the parts are libraries of their own on Linux");
    testing_support::TempFolder folder("own-libraries");
    const std::filesystem::path bin = folder.path() / "bin";
    std::filesystem::create_directories(bin);
    const std::string program = (bin / "patchhost").string();
    std::filesystem::copy_file(patchhostProgram(), program);
    const std::string missingPictures = (folder.path() / "lib/patchhost/libpatchhost-pictures.so").string();
    const std::string patch = writeScratchFile("parts.json", kPatch);
    const std::string png = writeScratchFile("missing.png", "");

    PatchhostProcess::Options piped;
    piped.program = program;
    PatchhostProcess host({"--plugins", echoPluginFolder(), patch}, piped);
    host.write("render " + png + "\nnosuch\nquit\n");
    std::optional<std::string> error = host.errLine();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->rfind("error: render: " + png +
                               ": cannot be drawn: the picture library is missing: " + missingPictures + ": ",
                           0),
              0u)
        << *error;
    EXPECT_TRUE(host.errLine().has_value());  // the console took the next line
    EXPECT_EQ(host.waitForExit(), 0);

#ifdef PATCHHOST_LINE_EDITING
    PatchhostProcess::Options atTerminal;
    atTerminal.program = program;
    atTerminal.input = PatchhostProcess::Input::terminal;
    PatchhostProcess typed({"--plugins", echoPluginFolder(), patch}, atTerminal);
    EXPECT_TRUE(typed.waitForScreen([](const TerminalScreen& screen) {
        return screen.text().find("patchhost: no line editing, the prompt is a plain one: ") !=
                   std::string::npos &&
               screen.text().find("cannot open shared object file") != std::string::npos &&
               screen.text().find("patchhost>") != std::string::npos;
    })) << typed.screen().text();
    typed.write("quit\n");  // a plain line, as a terminal without editing hands it on
    EXPECT_EQ(typed.waitForExit(), 0);
#endif
}

}  // namespace
