// patchhost's --allow-host and --allow-origin reach the servers of the patch it runs: set
// requests with the header lines a browser would send, by curl, with and without the options.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "PatchhostProcess.h"
#include "ShellCommand.h"
#include "TestSupport.h"

namespace {

const std::string kSet = "values set";
const std::string kHostRefused = "request refused: host not allowed";
const std::string kCrossSite = "values not set: cross-site request refused";

std::string servedPatch(int port) {
    return R"({"modules": [{"name": "server", "class": "XServer2", "content": {"port": )" +
           std::to_string(port) + R"(}}], "start": [["server.readInput", 1]]})";
}

// The bare reply of curl's set request with these header lines; curl retries while the server
// does not listen yet.
std::string setReply(int port, const std::string& headers) {
    return testing_support::runCommand(
               "curl -s --http0.9 --max-time 5 --retry 10 --retry-connrefused "
               "--retry-delay 1 " +
                   headers + " 'http://127.0.0.1:" + std::to_string(port) + "/set?i0=1'",
               30)
        .text;
}

TEST(ServerOptionsTest, AllowedHostsAndOriginsComeFromTheCommandLine) {
    const struct {
        std::vector<std::string> options;
        std::string headers;
        std::string reply;
    } cases[] = {
        {{}, "", kSet},
        {{}, "-H 'Host: studio.lan'", kHostRefused},
        {{}, "-H 'Origin: http://tools.lan:3000'", kCrossSite},
        {{"--allow-host", "studio.lan"}, "-H 'Host: studio.lan:8080'", kSet},
        {{"--allow-host", "studio.lan", "--allow-host", "other.lan"}, "-H 'Host: OTHER.lan'", kSet},
        {{"--allow-host", "studio.lan"}, "-H 'Host: tools.lan'", kHostRefused},
        {{"--allow-origin", "http://tools.lan:3000"},
         "-H 'Origin: http://tools.lan:3000' -H 'Sec-Fetch-Site: cross-site'",
         kSet},
        {{"--allow-origin", "http://tools.lan:3000"}, "-H 'Origin: http://tools.lan:3001'", kCrossSite},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.headers);
        const int port = testing_support::freePort();
        std::vector<std::string> arguments = c.options;
        arguments.push_back(writeScratchFile("served.json", servedPatch(port)));
        PatchhostProcess host(arguments);
        EXPECT_EQ(setReply(port, c.headers), c.reply);
    }
}

TEST(ServerOptionsTest, OptionsWithoutValueAreUsageErrors) {
    for (const char* option : {"--allow-host", "--allow-origin"}) {
        SCOPED_TRACE(option);
        PatchhostProcess host({option});
        EXPECT_EQ(host.errLine(), std::string("patchhost: ") + option + " needs a value");
        const std::optional<int> status = host.waitForExit();
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(exitStatusOf(*status), 2);
    }
}

}  // namespace
