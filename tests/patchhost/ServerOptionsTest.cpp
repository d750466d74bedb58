// patchhost's --allow-host, --allow-origin and --set-key reach the servers of the patch it runs:
// set requests with the header lines a browser would send, by curl, with and without the
// options, and with and without the key that the start line shows.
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
const std::string kKeyRequired = "values not set: key required";

std::string servedPatch(int port) {
    return R"({"modules": [{"name": "server", "class": "XServer2", "content": {"port": )" +
           std::to_string(port) + R"(}}], "start": [["server.readInput", 1]]})";
}

// The bare reply of curl's set request with these header lines and query; curl retries while
// the server does not listen yet.
std::string setReply(int port, const std::string& headers, const std::string& query = "i0=1") {
    return testing_support::runCommand(
               "curl -s --http0.9 --max-time 5 --retry 10 --retry-connrefused "
               "--retry-delay 1 " +
                   headers + " 'http://127.0.0.1:" + std::to_string(port) + "/set?" + query + "'",
               30)
        .text;
}

// The key the server's start line shows ("server serves http://.../h?key=KEY"), empty when it
// shows none; the lines before it go to before.
std::string keyOfStartLine(PatchhostProcess& host, std::vector<std::string>& before) {
    for (std::optional<std::string> line = host.errLine(); line; line = host.errLine()) {
        if (line->find(" serves http://") == std::string::npos) {
            before.push_back(*line);
            continue;
        }
        const std::size_t key = line->find("/h?key=");
        return key == std::string::npos ? "" : line->substr(key + 7);
    }
    ADD_FAILURE() << "no start line";
    return "";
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
        {{"--allow-host", "studio.lan"}, "-H 'Host: studio.lan:8080'", kSet},  // with the key made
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
        std::vector<std::string> before;
        const std::string key = keyOfStartLine(host, before);
        EXPECT_EQ(setReply(port, c.headers, key.empty() ? "i0=1" : "i0=1&key=" + key), c.reply);
    }
}

// A set request needs the key whenever the servers can be reached by a name other than
// loopback; --set-key gives it, or turns it off with a warning.
TEST(ServerOptionsTest, SetRequestsCarryTheKeyWhenTheServerIsReachableFromElsewhere) {
    const struct {
        std::vector<std::string> options;
        bool keyed;
        const char* givenKey;  // nullptr: made at random
        bool warned;
    } cases[] = {
        {{}, false, nullptr, false},
        {{"--allow-host", "studio.lan"}, true, nullptr, false},
        {{"--bind", "0.0.0.0"}, true, nullptr, false},
        {{"--set-key", "s3cret-key"}, true, "s3cret-key", false},
        {{"--allow-host", "studio.lan", "--set-key", "none"}, false, nullptr, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.empty() ? "no options" : c.options.front() + " " + c.options.back());
        const int port = testing_support::freePort();
        std::vector<std::string> arguments = c.options;
        arguments.push_back(writeScratchFile("served.json", servedPatch(port)));
        PatchhostProcess host(arguments);
        std::vector<std::string> before;
        const std::string key = keyOfStartLine(host, before);
        EXPECT_EQ(!key.empty(), c.keyed);
        if (c.givenKey) {
            EXPECT_EQ(key, c.givenKey);
        } else if (c.keyed) {
            EXPECT_EQ(key.size(), 32u);
            EXPECT_EQ(
                key.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
                std::string::npos);
        }
        EXPECT_EQ(!before.empty() && before.front().find("warning: --set-key none") != std::string::npos,
                  c.warned);
        if (!c.keyed) {
            EXPECT_EQ(setReply(port, ""), kSet);
            continue;
        }
        EXPECT_EQ(setReply(port, ""), kKeyRequired);
        EXPECT_EQ(setReply(port, "", "i0=1&key=" + key + "x"), kKeyRequired);
        EXPECT_EQ(setReply(port, "", "key=" + key + "&i0=1"), kSet);  // anywhere in the query
    }
}

TEST(ServerOptionsTest, AKeyThatAQueryCannotCarryIsAUsageError) {
    PatchhostProcess host({"--set-key", "a&b", "x.json"});
    EXPECT_EQ(host.errLine(),
              std::string("patchhost: --set-key takes letters, digits, '-', '_', '.' and '~' only"));
    const std::optional<int> status = host.waitForExit();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(exitStatusOf(*status), 2);
}

// A --bind address that no listener can take is refused at the start, before a server would
// fail on it with an error about the port.
TEST(ServerOptionsTest, ABindAddressThatCannotBeBoundIsAUsageError) {
    const struct {
        const char* address;
        const char* error;
    } cases[] = {
        {"10.0.0.999", "patchhost: --bind: \"10.0.0.999\" is no IPv4 or IPv6 address"},
        {"localhost", "patchhost: --bind: \"localhost\" is no IPv4 or IPv6 address"},
        // TEST-NET-1, which no machine has.
        {"192.0.2.1", "patchhost: --bind: \"192.0.2.1\" is no address of this machine: "},
    };
    const std::string patch = writeScratchFile("served.json", servedPatch(testing_support::freePort()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        PatchhostProcess host({"--plugins", PM_PLUGIN_DIR, "--bind", c.address, patch});
        EXPECT_EQ(host.errLine().value_or("").rfind(c.error, 0), 0u);
        const std::optional<int> status = host.waitForExit();
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(exitStatusOf(*status), 2);
    }
}

TEST(ServerOptionsTest, OptionsWithoutValueAreUsageErrors) {
    for (const char* option : {"--allow-host", "--allow-origin", "--set-key"}) {
        SCOPED_TRACE(option);
        PatchhostProcess host({option});
        EXPECT_EQ(host.errLine(), std::string("patchhost: ") + option + " needs a value");
        const std::optional<int> status = host.waitForExit();
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(exitStatusOf(*status), 2);
    }
}

}  // namespace
