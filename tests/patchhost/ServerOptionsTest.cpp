// patchhost's --allow-host, --allow-origin and --set-key reach the servers of the patch it runs:
// set requests with the header lines a browser would send, by curl, with and without the
// options, and with and without the key that the start line shows.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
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

// The key the server's start line shows ("server serves http://.../h?key=KEY; set requests
// need ..."), empty when it shows none; the lines before it go to before, the line itself to
// startLine.
std::string keyOfStartLine(PatchhostProcess& host, std::vector<std::string>& before,
                           std::string* startLine = nullptr) {
    for (std::optional<std::string> line = host.errLine(); line; line = host.errLine()) {
        if (line->find(" serves http://") == std::string::npos) {
            before.push_back(*line);
            continue;
        }
        if (startLine) {
            *startLine = *line;
        }
        const std::size_t key = line->find("/h?key=");
        return key == std::string::npos ? "" : line->substr(key + 7, line->find(';') - key - 7);
    }
    ADD_FAILURE() << "no start line";
    return "";
}

const std::string kKeyNotShown = "\u2026";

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
// loopback; --set-key gives it, or turns it off with a warning. The start line says where the
// key goes, and writes it out only when it was made at random: one given is shown as "…".
TEST(ServerOptionsTest, SetRequestsCarryTheKeyWhenTheServerIsReachableFromElsewhere) {
    const struct {
        std::vector<std::string> options;
        bool keyed;
        const char* givenKey;  // nullptr: made at random
        const char* warning;   // a part of the warning before the start line, or nullptr
    } cases[] = {
        {{}, false, nullptr, nullptr},
        {{"--allow-host", "studio.lan"}, true, nullptr, nullptr},
        {{"--bind", "0.0.0.0"}, true, nullptr, nullptr},
        {{"--set-key", "s3cret-key-of-20chr"}, true, "s3cret-key-of-20chr", nullptr},
        {{"--set-key", "s3cret-key"},
         true,
         "s3cret-key",
         "warning: the set key has 10 characters: a key of fewer than 16 is easily guessed"},
        {{"--allow-host", "studio.lan", "--set-key", "none"}, false, nullptr, "warning: --set-key none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.empty() ? "no options" : c.options.front() + " " + c.options.back());
        const int port = testing_support::freePort();
        std::vector<std::string> arguments = c.options;
        arguments.push_back(writeScratchFile("served.json", servedPatch(port)));
        PatchhostProcess host(arguments);
        std::vector<std::string> before;
        std::string startLine;
        std::string key = keyOfStartLine(host, before, &startLine);
        EXPECT_EQ(!key.empty(), c.keyed);
        if (c.givenKey) {
            EXPECT_EQ(key, kKeyNotShown);
            EXPECT_EQ(startLine.find(c.givenKey), std::string::npos) << startLine;
            key = c.givenKey;
        } else if (c.keyed) {
            EXPECT_EQ(key.size(), 32u);
            EXPECT_EQ(
                key.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
                std::string::npos);
        }
        if (c.keyed) {
            const std::string address = "http://" +
                                        std::string(c.options.front() == "--bind" ? "0.0.0.0" : "127.0.0.1") +
                                        ":" + std::to_string(port);
            const std::string shown = c.givenKey ? kKeyNotShown : key;
            EXPECT_EQ(startLine, "server serves " + address + "/h?key=" + shown + "; set requests need key=" +
                                     shown + (c.givenKey ? " (the key given to patchhost)" : "") + ": " +
                                     address + "/set?i0=1&key=" + shown);
        }
        EXPECT_EQ(!before.empty() && before.front().find(c.warning ? c.warning : "\n") != std::string::npos,
                  c.warning != nullptr)
            << (before.empty() ? "" : before.front());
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

// --set-key-file gives the key as the first line of a file that not every user may read, so
// that the key is in no command line; the file is refused with the reason otherwise.
TEST(ServerOptionsTest, TheKeyFromAFileThatOnlyItsOwnerReads) {
    PM_LINUX_ONLY("a file's permissions are POSIX ones");
#ifndef _WIN32
    const std::string key = "key-from-a-file-0123";
    const struct {
        const char* name;
        std::string text;
        std::filesystem::perms perms;
        std::string error;  // after "patchhost: --set-key-file FILE: "; empty: the key is taken
    } cases[] = {
        {"private", key + "\nthe rest is no part of it\n", std::filesystem::perms::owner_read, ""},
        {"private, CRLF", key + "\r\n",
         std::filesystem::perms::owner_read | std::filesystem::perms::group_read, ""},
        {"readable by all", key + "\n",
         std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
             std::filesystem::perms::group_read | std::filesystem::perms::others_read,
         "other users of this machine have access to it (mode 0644): chmod o-rwx "},
        {"empty first line", "\n" + key + "\n", std::filesystem::perms::owner_read,
         "its first line holds no key"},
        {"no key of a query", "a&b\n", std::filesystem::perms::owner_read,
         "the key takes letters, digits, '-', '_', '.' and '~' only"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int port = testing_support::freePort();
        const std::string file = writeScratchFile("key.txt", c.text);
        std::filesystem::permissions(file, c.perms);
        PatchhostProcess host({"--bind", "0.0.0.0", "--set-key-file", file,
                               writeScratchFile("served.json", servedPatch(port))});
        if (!c.error.empty()) {
            const std::string expected = "patchhost: --set-key-file " + file + ": " + c.error;
            EXPECT_EQ(host.errLine(), c.error.ends_with("chmod o-rwx ") ? expected + file : expected);
            const std::optional<int> status = host.waitForExit();
            ASSERT_TRUE(status.has_value());
            EXPECT_EQ(exitStatusOf(*status), 2);
            continue;
        }
        std::vector<std::string> before;
        EXPECT_EQ(keyOfStartLine(host, before), kKeyNotShown);
        EXPECT_TRUE(before.empty());  // a key of 20 characters: no warning
        EXPECT_EQ(setReply(port, "", "i0=1"), kKeyRequired);
        EXPECT_EQ(setReply(port, "", "i0=1&key=" + key), kSet);
    }
    PatchhostProcess both({"--set-key", "k", "--set-key-file", "key.txt", "x.json"});
    EXPECT_EQ(both.errLine(), std::string("patchhost: --set-key and --set-key-file: give one of them"));
    PatchhostProcess missing({"--set-key-file", "/nonexistent/key.txt", "x.json"});
    EXPECT_EQ(missing.errLine(),
              std::string("patchhost: --set-key-file /nonexistent/key.txt: No such file or directory"));
#endif
}

TEST(ServerOptionsTest, OptionsWithoutValueAreUsageErrors) {
    for (const char* option : {"--allow-host", "--allow-origin", "--set-key", "--set-key-file"}) {
        SCOPED_TRACE(option);
        PatchhostProcess host({option});
        EXPECT_EQ(host.errLine(), std::string("patchhost: ") + option + " needs a value");
        const std::optional<int> status = host.waitForExit();
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(exitStatusOf(*status), 2);
    }
}

}  // namespace
