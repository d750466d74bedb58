// Files that must not hang or mislead the line reader: names that are no regular file (refused
// at once, with the reason on the debug output) and reads asked again after the byte 26.
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "LineReaderPatch.h"
#include "TempFiles.h"
#include "TextModeReading.h"

namespace {

using Arrivals = std::vector<std::pair<int, std::string>>;

// A listening-free socket file bound at path; the descriptor is closed with the object.
struct SocketFile {
    explicit SocketFile(const std::string& path) {
        descriptor = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        bound = descriptor >= 0 &&
                bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~SocketFile() {
        if (descriptor >= 0) close(descriptor);
    }
    int descriptor = -1;
    bool bound = false;
};

// Opens name on a thread of its own, so that an open that blocks fails the test instead of
// hanging it: a FIFO's blocked open is released by opening its other end.
std::FILE* openBounded(const std::string& name, std::string& refusal) {
    auto opening = std::async(std::launch::async, [&] {
        return text_mode::openTextFile(name.c_str(), &refusal);
    });
    if (opening.wait_for(std::chrono::seconds(2)) == std::future_status::timeout) {
        ADD_FAILURE() << "opening " << name << " blocks";
        const int writer = open(name.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) close(writer);
    }
    return opening.get();
}

class HostileFile : public ::testing::Test {
protected:
    TempFolder folder;
};

TEST_F(HostileFile, WhatIsNoRegularFileIsRefusedAtOnceWithTheReason) {
    const std::string fifo = (folder.path() / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const SocketFile socketFile((folder.path() / "socket").string());
    ASSERT_TRUE(socketFile.bound);
    struct Case {
        std::string name;
        const char* refusal;
    } cases[] = {
        {fifo, "a FIFO, not a regular file"},  // no writer: a plain open would block for ever
        {"/dev/zero", "a character device, not a regular file"},  // never ends
        {folder.path().string(), "a directory, not a regular file"},
        {(folder.path() / "socket").string(), "a socket, not a regular file"},
    };
    const std::string earlier = folder.write("earlier.txt", "earlier\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string refusal;
        EXPECT_EQ(openBounded(c.name, refusal), nullptr);
        EXPECT_EQ(refusal, c.refusal);

        // In the module: the failed-open path, and the reason said whatever else is set.
        testing_support::DebugCapture debug;
        LineReaderPatch wired;
        wired.readFile(earlier);
        wired.takeArrivals();
        wired.readFile(c.name);
        EXPECT_EQ(wired.takeArrivals(), (Arrivals{{LineReaderPatch::kOpenArrival, "0"}}));
        EXPECT_EQ(wired.fetchText(), "earlier\n");
        EXPECT_EQ(debug.lines(), std::vector<std::string>{"JLineTapObj: not reading " + c.name +
                                                          ": " + c.refusal});
    }
    // Neither a missing file nor a regular one has a refusal to give.
    std::string refusal;
    EXPECT_EQ(text_mode::openTextFile((folder.path() / "missing").c_str(), &refusal), nullptr);
    std::FILE* regular = text_mode::openTextFile(earlier.c_str(), &refusal);
    ASSERT_NE(regular, nullptr);
    std::fclose(regular);
    EXPECT_EQ(refusal, "");
}

// After the byte 26 every read, of either kind and however often asked, ends there: the block
// read sizes the rest of the file without giving up the byte it pushed back.
TEST_F(HostileFile, EveryReadAfterTheEndByteGivesNothing) {
    const std::string path = folder.write("ended.txt", "a\r\nb\rc\n\x1A" "d");
    enum Read { kRest, kLine };
    struct Case {
        const char* name;
        std::vector<Read> reads;  // the first gives the text before the byte 26
    } cases[] = {
        {"rest, rest", {kRest, kRest, kRest}},
        {"rest, line, rest", {kRest, kLine, kRest}},
        {"lines, rest", {kLine, kLine, kLine, kRest, kRest, kLine}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::FILE* stream = text_mode::openTextFile(path.c_str());
        ASSERT_NE(stream, nullptr);
        std::string text;
        for (const Read read : c.reads) {
            if (read == kRest) {
                text_mode::appendRemainingText(stream, text);
            } else {
                std::vector<char> line(text_mode::kLineLimit + 1);
                text.append(line.data(),
                            static_cast<std::size_t>(text_mode::readTextLine(stream, line.data())));
            }
        }
        EXPECT_EQ(text, "a\nb\rc\n");
        std::fclose(stream);
    }
}

}  // namespace
