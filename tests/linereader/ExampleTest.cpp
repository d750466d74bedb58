// The line reader example runs as its README says: patchhost, started in the repository root,
// serves the page read from the file.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "TempFolder.h"
#include "TestSupport.h"

namespace {

using testing_support::readBytes;
using testing_support::TempFolder;

// The longest the example's patchhost may run; the test needs a few seconds at most.
constexpr int kPatchhostLimitSeconds = 60;

#ifndef _WIN32
std::string fetch(const std::string& url) {
    std::FILE* pipe = ::popen(("curl -s -m 5 '" + url + "'").c_str(), "r");
    if (pipe == nullptr) {
        return "";
    }
    std::string body;
    char chunk[4096];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) {
        body.append(chunk, got);
    }
    ::pclose(pipe);
    return body;
}
#endif

TEST(LineReaderExample, ServesThePageReadFromTheFile) {
    PM_LINUX_ONLY("runs patchhost through the POSIX shell; on Windows the examples run from the package");
#ifndef _WIN32
    TempFolder folder;
    ::signal(SIGPIPE, SIG_IGN);  // a patchhost that ended early must fail the test, not kill it
    // The example as it stands, on a free port instead of its fixed one. Free ports lie above
    // what the property offers, so the port goes in as stored content.
    std::ifstream in(std::string(PM_SOURCE_DIR) + "/examples/linereader/linereader.json");
    nlohmann::json patch = nlohmann::json::parse(in);
    const int port = testing_support::freePort();
    ASSERT_NE(port, 0);
    for (auto& module : patch["modules"]) {
        if (module["class"] == "XServer2") {
            module["properties"].erase("port");
            module["content"]["port"] = port;
        }
    }
    const std::string patchFile = folder.write("linereader.json", patch.dump());
    const std::string output = (folder.path() / "output.txt").string();

    // Under timeout(1), so that a patchhost that does not quit fails the test instead of
    // leaving pclose waiting for ever.
    const std::string command =
        "cd '" PM_SOURCE_DIR "' && exec timeout " + std::to_string(kPatchhostLimitSeconds) +
        " '" PM_BINARY_DIR "/bin/patchhost' '" + patchFile + "' > '" + output + "' 2>&1";
    std::FILE* console = ::popen(command.c_str(), "w");
    ASSERT_NE(console, nullptr);
    std::string page;
    testing_support::waitUntil(
        [&] {
            page = fetch("http://127.0.0.1:" + std::to_string(port) + "/h");
            return !page.empty();
        },
        std::chrono::seconds(10));
    std::fputs("quit\n", console);
    EXPECT_EQ(::pclose(console), 0);

    EXPECT_NE(page.find("<h1>This page came from a text file</h1>"), std::string::npos) << page;
    EXPECT_NE(page.find("int_0: 1</p>"), std::string::npos) << page;
    // The start value's print, then the line that says where the page is served; nothing else.
    EXPECT_EQ(readBytes(output),
              "show int 1\nserver serves http://127.0.0.1:" + std::to_string(port) + "/h\n");
#endif
}

}  // namespace
