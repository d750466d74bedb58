// patchhost's --tls-cert and --tls-key: the servers of the patch speak https and the start line
// says so; files that cannot serve end the start with one line that says why, and never show
// the key.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "PatchhostProcess.h"
#include "ShellCommand.h"
#include "TestSupport.h"

namespace {

// PM_TLS_TEST_DIR has to expand to a string literal, because the file name is joined to it by
// literal concatenation.
const std::string kCertificate = PM_TLS_TEST_DIR "/cert.pem";
const std::string kKey = PM_TLS_TEST_DIR "/key.pem";
const std::string kOtherKey = PM_TLS_TEST_DIR "/other-key.pem";
const std::string kLockedKey = PM_TLS_TEST_DIR "/locked-key.pem";

// Only the locked key is looked for, and it stands for the whole set: a directory with the other
// files but without this one counts as having no certificate, and both tests skip.
bool haveTestCertificate() { return std::filesystem::exists(kLockedKey); }

// The port is spliced between two raw strings, so 8080 gives "content": {"port": 8080}. The start
// entry sends 1 to the server's readInput.
std::string servedPatch(int port) {
    return R"({"modules": [{"name": "server", "class": "XServer2", "content": {"port": )" +
           std::to_string(port) + R"(}}], "start": [["server.readInput", 1]]})";
}

TEST(TlsOptionsTest, TheServersSpeakHttpsAndTheStartLineSaysSo) {
    if (!haveTestCertificate() || !testing_support::haveProgram("curl")) {
        GTEST_SKIP() << "no test certificate, or no curl";
    }
    const int port = testing_support::freePort();
    PatchhostProcess host(
        {"--tls-cert", kCertificate, "--tls-key", kKey, writeScratchFile("served.json", servedPatch(port))});
    // Reading the start line before curl runs holds the request back until the host has reported
    // the server.
    EXPECT_EQ(host.errLine(), "server serves https://127.0.0.1:" + std::to_string(port) + "/h");
    // With --cacert curl verifies the server against the test certificate itself, so the request
    // fails if another one is presented. --http0.9 lets curl accept a reply that comes without a
    // status line and headers.
    const testing_support::CommandOutput got = testing_support::runCommand(
        "curl -sS --max-time 10 --http0.9 --cacert " + testing_support::shellPath(kCertificate) +
            " https://127.0.0.1:" + std::to_string(port) + "/i",
        30);
    EXPECT_EQ(got.status, 0);
    // Nothing has set a value in this patch, so all ten read zero.
    EXPECT_EQ(got.text, "0,0,0,0,0,0,0,0,0,0");
}

TEST(TlsOptionsTest, FilesThatCannotServeEndTheStartWithOneLine) {
    if (!haveTestCertificate()) {
        GTEST_SKIP() << "no test certificate (the openssl command makes it when the build is configured)";
    }
    // Writing an empty file first yields a path in the scratch place; copy_file then needs
    // overwrite_existing, since it fails on a target that exists.
    const std::string readable = writeScratchFile("readable-key.pem", "");
    std::filesystem::copy_file(kKey, readable, std::filesystem::copy_options::overwrite_existing);
    // The mode is replaced, not added to: 0600 for the owner, 0040 for the group and 0004 for
    // others make the 0644 that the expected line quotes.
    std::filesystem::permissions(
        readable, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                      std::filesystem::perms::group_read | std::filesystem::perms::others_read);
    // A certificate where the key should be, readable by its owner only.
    const std::string noKey = writeScratchFile("no-key.pem", "");
    std::filesystem::copy_file(kCertificate, noKey, std::filesystem::copy_options::overwrite_existing);
    // Owner-only access keeps this file from being refused for its mode, so the row gets as far as
    // the search for a private key.
    std::filesystem::permissions(noKey,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // Created and then removed, which leaves a valid scratch path with no file behind it.
    const std::string missing = writeScratchFile("gone.pem", "");
    std::filesystem::remove(missing);
    // Complaints about the contents name both files, whichever is at fault, so the rows share this
    // beginning.
    const std::string both = kCertificate + " and ";

    // Status 2 goes with options that are wrongly combined, status 1 with files that cannot serve.
    const struct {
        std::vector<std::string> options;
        std::string line;
        int status;
        bool linuxOnly;
    } cases[] = {
        {{"--tls-cert", kCertificate}, "patchhost: --tls-cert and --tls-key go together", 2, false},
        {{"--tls-key", kKey}, "patchhost: --tls-cert and --tls-key go together", 2, false},
        {{"--tls-cert", kCertificate, "--tls-key", readable},
         "patchhost: cannot serve https: --tls-key " + readable +
             ": other users of this machine have access to it (mode 0644): chmod o-rwx " + readable,
         1,
         true},
        {{"--tls-cert", kKey, "--tls-key", kKey},
         "patchhost: cannot serve https: " + kKey + " and " + kKey +
             ": certificate: no certificate in PEM form",
         1,
         false},
        {{"--tls-cert", kCertificate, "--tls-key", noKey},
         "patchhost: cannot serve https: " + both + noKey + ": private key: no private key in PEM form",
         1,
         false},
        // Refused, not asked for: a service has no one to type the pass phrase.
        {{"--tls-cert", kCertificate, "--tls-key", kLockedKey},
         "patchhost: cannot serve https: " + both + kLockedKey +
             ": private key: it is locked by a pass phrase; give it without one (openssl pkey -in KEY -out "
             "PLAIN-KEY)",
         1,
         false},
        {{"--tls-cert", kCertificate, "--tls-key", kOtherKey},
         "patchhost: cannot serve https: " + both + kOtherKey +
             ": private key: it is not the key of the certificate",
         1,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        if (c.linuxOnly && testing_support::kOnWindows) {
            testing_support::skipRow(c.line, "a file's access lies in its access list on Windows");
            continue;
        }
        std::vector<std::string> arguments = c.options;
        // Each row gets a complete patch on a port of its own, which leaves the TLS options as the
        // only reason to fail.
        arguments.push_back(writeScratchFile("served.json", servedPatch(testing_support::freePort())));
        PatchhostProcess host(arguments);
        // The whole line is compared, so anything added to it, such as key text, fails the row.
        EXPECT_EQ(host.errLine(), c.line);
        const std::optional<int> status = host.waitForExit();
        // An empty status means the host has not exited; the assertion then leaves the whole test
        // before the optional is dereferenced, and later rows do not run.
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(exitStatusOf(*status), c.status);
    }

    // A file that is not there: the system's reason, whatever its words.
    PatchhostProcess host({"--tls-cert", missing, "--tls-key", kKey, "x.json"});
    // This test never writes x.json, so the expected line also shows that the certificate is
    // reported ahead of the patch file.
    const std::optional<std::string> line = host.errLine();
    ASSERT_TRUE(line.has_value());
    // rfind with position 0 can match only at the start, which makes this a prefix test that
    // leaves the system's wording open.
    EXPECT_EQ(line->rfind("patchhost: cannot serve https: --tls-cert " + missing + ": ", 0), 0u) << *line;
    const std::optional<int> status = host.waitForExit();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(exitStatusOf(*status), 1);
}

}  // namespace
