// Text-mode reading: the line read against hand-worked cases, the block read of the rest of a
// file against the line read, over fixtures, block boundaries and random files, and which
// names open at all.
#include "TextModeReading.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "TestSupport.h"

namespace {

using testing_support::readBytes;
using testing_support::TempFolder;

// Characters one line may hold, its line feed included: what the reader owes its patches,
// written out here rather than taken from the code under test.
constexpr int kLineLimit = 9998;

// The block read's unit is a megabyte; cases that straddle it are built around this.
constexpr std::size_t kMegabyte = std::size_t{1} << 20;

// The deleter needs no test for null, because unique_ptr does not call it for a null pointer.
struct StreamCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using Stream = std::unique_ptr<std::FILE, StreamCloser>;

// A failed open is recorded but does not stop the test here; the caller then gets a null stream.
Stream open(const std::string& path) {
    Stream stream(text_mode::openTextFile(path.c_str()));
    EXPECT_NE(stream, nullptr) << path;
    return stream;
}

// Every line the line read gives, whole (zero bytes included), from the stream's position on.
std::vector<std::string> readLines(std::FILE* stream) {
    std::vector<std::string> lines;
    // One more than the limit, for the zero that ends a full line.
    std::vector<char> line(kLineLimit + 1);
    // A count of 0 means the end. The count, not the terminating zero, gives the length, so zero
    // bytes in the line survive.
    for (int count; (count = text_mode::readTextLine(stream, line.data())) > 0;) {
        lines.emplace_back(line.data(), static_cast<std::size_t>(count));
    }
    return lines;
}

// What a reader gets who keeps each line up to its first zero byte.
std::string joinTexts(const std::vector<std::string>& lines) {
    std::string joined;
    for (const std::string& line : lines) {
        // c_str stops the append at the first zero byte, and the rest of that line goes with it,
        // line feed included: \"ab\\0cd\\n\" and \"ef\\n\" join to \"abef\\n\".
        joined += line.c_str();
    }
    return joined;
}

std::string readRest(std::FILE* stream) {
    std::string text;
    text_mode::appendRemainingText(stream, text);
    return text;
}

std::string repeat(char c, std::size_t n) { return std::string(n, c); }

// Lines and text are both written out because they are not the same thing: a zero byte stays in a
// line but cuts that line short in the text.
struct LineCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;  // as the line read gives them
    std::string text;                // the whole-file text
};

std::vector<LineCase> lineCases() {
    using namespace std::string_literals;
    std::string manyBytes, manyText;
    std::vector<std::string> manyLines;
    for (int i = 0; i < 1500; ++i) {
        manyBytes += "line " + std::to_string(i) + "\r\n";
        manyLines.push_back("line " + std::to_string(i) + "\n");
        manyText += manyLines.back();
    }
    // Lengths on both sides of the limit of 9998. With 9997 characters the line feed is the 9998th
    // and still fits; with 9998 the line is full and the line feed becomes a line of its own.
    const std::string a9996 = repeat('a', 9996), a9997 = repeat('a', 9997), a9998 = repeat('a', 9998);
    return {
        {"empty", "", {}, ""},
        {"two lines", "one\ntwo\n", {"one\n", "two\n"}, "one\ntwo\n"},
        {"last line without a line feed", "one\ntwo", {"one\n", "two"}, "one\ntwo"},
        {"carriage return and line feed pairs", "one\r\ntwo\r\n", {"one\n", "two\n"}, "one\ntwo\n"},
        {"lone carriage returns stay", "a\rb\r\r\nc\r", {"a\rb\r\n", "c\r"}, "a\rb\r\nc\r"},
        {"byte 26 ends the file", "one\ntw\x1Ao\nthree\n", {"one\n", "tw"}, "one\ntw"},
        {"byte 26 after a carriage return", "a\r\x1A\n", {"a\r"}, "a\r"},
        {"byte 26 first",
         "\x1A"
         "abc",
         {},
         ""},
        {"byte 26 after both line ends",
         "a\r\nb\rc\n\x1A"
         "d",
         {"a\n", "b\rc\n"},
         "a\nb\rc\n"},
        {"9997 characters and a line feed", a9997 + "\n", {a9997 + "\n"}, a9997 + "\n"},
        {"9998 characters and a line feed", a9998 + "\n", {a9998, "\n"}, a9998 + "\n"},
        {"pair completing a line of 9998", a9997 + "\r\n", {a9997 + "\n"}, a9997 + "\n"},
        {"pair after 9998 characters", a9998 + "\r\nb", {a9998, "\n", "b"}, a9998 + "\nb"},
        {"pair after 9996 characters", a9996 + "\r\n", {a9996 + "\n"}, a9996 + "\n"},
        {"lone carriage return as the 9998th", a9997 + "\rb\n", {a9997 + "\r", "b\n"}, a9997 + "\rb\n"},
        {"line longer than two limits",
         repeat('x', 20000),
         {repeat('x', 9998), repeat('x', 9998), "xxxx"},
         repeat('x', 20000)},
        {"more than 1000 lines", manyBytes, manyLines, manyText},
        {"zero byte inside a line", "ab\0cd\nef\n"s, {"ab\0cd\n"s, "ef\n"}, "abef\n"},
        {"zero byte first", "\0x\r\ny\n"s, {"\0x\n"s, "y\n"}, "y\n"},
        {"zero byte in an overlong line cuts only its piece",
         repeat('a', 10) + '\0' + repeat('b', 10000) + "\n",
         {repeat('a', 10) + '\0' + repeat('b', 9987), repeat('b', 13) + "\n"},
         repeat('a', 10) + repeat('b', 13) + "\n"},
    };
}

// Each test gets a folder of its own, removed with the fixture.
class TextModeReading : public ::testing::Test {
protected:
    TempFolder folder;
};

// Each case is read twice from a fresh stream, once by lines and once as a block, and both results
// are held against the hand-worked values. Reading on after the end must give nothing, whichever
// way the end was reached.
TEST_F(TextModeReading, LinesAndWholeTextFollowTheTextModeRules) {
    for (const LineCase& c : lineCases()) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.write("case.txt", c.bytes);
        {
            Stream stream = open(path);
            EXPECT_EQ(readLines(stream.get()), c.lines);
            // The temporary buffer lives until the end of the whole statement, so it is still
            // there while the line is read into it.
            EXPECT_EQ(text_mode::readTextLine(stream.get(), std::vector<char>(kLineLimit + 1).data()), 0)
                << "the end stays the end";
        }
        Stream stream = open(path);
        EXPECT_EQ(readRest(stream.get()), c.text);
        EXPECT_EQ(readRest(stream.get()), "") << "a second block read on the same stream";
        EXPECT_EQ(readLines(stream.get()), std::vector<std::string>{}) << "nothing after the block read";
    }
}

// The block read continues exactly where line reads left off, whatever they consumed.
TEST_F(TextModeReading, BlockReadContinuesAfterLineReads) {
    for (const LineCase& c : lineCases()) {
        // Up to three lines are taken first, and never more than the case has, so the empty file
        // adds nothing here. For 9998 characters and a line feed, one line taken leaves just the
        // line feed for the block read.
        for (std::size_t taken = 1; taken <= c.lines.size() && taken <= 3; ++taken) {
            SCOPED_TRACE(std::string(c.name) + ", lines read first: " + std::to_string(taken));
            Stream stream = open(folder.write("case.txt", c.bytes));
            std::vector<char> line(kLineLimit + 1);
            for (std::size_t i = 0; i < taken; ++i) {
                text_mode::readTextLine(stream.get(), line.data());
            }
            // What is left comes from the hand-worked lines, not from another read.
            const std::vector<std::string> rest(c.lines.begin() + static_cast<long>(taken), c.lines.end());
            EXPECT_EQ(readRest(stream.get()), joinTexts(rest));
        }
    }
}

// Cases around the block read's megabyte: pairs, zero bytes and the end byte on its edges.
TEST_F(TextModeReading, BlockEdgesChangeNothing) {
    using namespace std::string_literals;
    // A megabyte less one of 'a' puts the next byte last in the first block, and the one after it
    // first in the second. A return in that place can be judged only when the following block, or
    // the end of the file, is known. The cases with zero bytes check that the rest of a cut line
    // is still dropped, or taken up again at the line limit, across the edge.
    struct EdgeCase {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"pair split by the edge", repeat('a', kMegabyte - 1) + "\r\nz"},
        {"lone return on the edge", repeat('a', kMegabyte - 1) + "\rz\n"},
        {"return last in the file, on the edge", repeat('a', kMegabyte - 1) + "\r"},
        {"return on the edge, then byte 26", repeat('a', kMegabyte - 1) + "\r\x1A"
                                                                          "z"},
        {"byte 26 in the second block", repeat('a', kMegabyte + 5) + "\x1A"
                                                                     "junk\n"},
        {"byte 26 first in the second block", repeat('a', kMegabyte) + "\x1A"
                                                                       "junk\n"},
        {"zero byte whose line goes on past the edge", "x\0"s + repeat('b', kMegabyte) + "\ntail"},
        {"zero byte just before the edge", repeat('a', kMegabyte - 3) + "\0bbbbbbbb\r\nend"s},
        {"zero byte first in the second block", repeat('a', kMegabyte) + "\0bb\nend"s},
        {"zero byte in a long line that ends far later",
         repeat('r', 25000) + "\0"s + repeat('r', 25000) + "\nend"},
        {"byte 26 early in a file longer than a block", "ab\x1A" + repeat('c', 2 * kMegabyte) + "\n"},
        {"zero byte on a line's last place", repeat('a', kLineLimit - 1) + "\0"
                                                                           "bc\n"s},
    };
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.write("edge.txt", c.bytes);
        std::string byLines;
        {
            Stream stream = open(path);
            // No expected text is written out for these cases: the line read, checked by
            // hand-worked cases above, says what the block read must give.
            byLines = joinTexts(readLines(stream.get()));
        }
        Stream stream = open(path);
        EXPECT_EQ(readRest(stream.get()), byLines);
        EXPECT_EQ(readLines(stream.get()), std::vector<std::string>{}) << "nothing after the block read";
    }
    // Two spot checks that the line read itself got the edges right.
    Stream split = open(folder.write("split.txt", repeat('a', kMegabyte - 1) + "\r\nz"));
    EXPECT_EQ(readRest(split.get()), repeat('a', kMegabyte - 1) + "\nz");
    Stream zero = open(folder.write("zero.txt", "x\0"s + repeat('b', kMegabyte) + "\ntail"));
    // The first line is x, the zero byte and 9996 of the b's, which makes 9998, and only its x is
    // kept. The other 1048576 - 9996 = 1038580 b's follow in later lines and are all there.
    EXPECT_EQ(readRest(zero.get()), "x" + repeat('b', kMegabyte - (kLineLimit - 2)) + "\ntail");
}

// Random files from the bytes that matter, in runs long enough to cross the line limit.
TEST_F(TextModeReading, BlockReadMatchesLineReadsOnRandomFiles) {
    // The seed is fixed, so a failing round comes up again on the next run.
    std::mt19937 random(20240611);
    for (int round = 0; round < 24; ++round) {
        std::string bytes;
        // Rounds 0, 6, 12 and 18 make files longer than one block; the others stay well inside it.
        const std::size_t size = round % 6 == 0 ? kMegabyte + 70000 : 300000;
        // Rounds 4, 9, 14 and 19.
        const bool withEndByte = round % 5 == 4;
        while (bytes.size() < size) {
            // Half of the draws give a short run of letters; the other half give returns, line
            // feeds, pairs, zero bytes or a long run, so that the special bytes often stand next
            // to each other.
            switch (random() % 16) {
                case 0:
                case 1:
                    bytes += '\r';
                    break;
                case 2:
                case 3:
                    bytes += '\n';
                    break;
                case 4:
                    bytes += "\r\n";
                    break;
                case 5:
                case 6:
                    bytes += '\0';
                    break;
                case 7:
                    // Up to 24999 characters, enough to fill two whole lines of 9998 and begin a
                    // third.
                    bytes.append(random() % 25000, 'r');
                    break;
                default:
                    bytes.append(random() % 120, static_cast<char>('a' + round));
                    break;
            }
        }
        if (withEndByte) {
            // Written over a byte that is there already, so the size stays the same and the text
            // ends wherever this falls.
            bytes[random() % bytes.size()] = 26;
        }
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string path = folder.write("random.txt", bytes);

        std::vector<std::string> lines;
        {
            Stream stream = open(path);
            lines = readLines(stream.get());
        }
        for (const std::string& line : lines) {
            // Every line must be full, end in a line feed or be the last one. Asking for the last
            // character is allowed because readLines keeps no empty line.
            ASSERT_LE(line.size(), static_cast<std::size_t>(kLineLimit));
            ASSERT_TRUE(line.size() == static_cast<std::size_t>(kLineLimit) || line.back() == '\n' ||
                        &line == &lines.back());
        }
        Stream whole = open(path);
        ASSERT_EQ(readRest(whole.get()), joinTexts(lines));

        // There may be no lines at all, when byte 26 comes first, and then there is nothing to
        // divide by. Otherwise at least one line is left for the block read.
        const std::size_t taken = lines.empty() ? 0 : random() % lines.size();
        Stream mixed = open(path);
        std::vector<char> line(kLineLimit + 1);
        for (std::size_t i = 0; i < taken; ++i) {
            text_mode::readTextLine(mixed.get(), line.data());
        }
        ASSERT_EQ(readRest(mixed.get()),
                  joinTexts(std::vector<std::string>(lines.begin() + static_cast<long>(taken), lines.end())));
    }
}

#ifndef _WIN32
// A socket file bound at path, without listening; closed with the object.
struct SocketFile {
    explicit SocketFile(const std::string& path) : descriptor(socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address starts out as zeros and the copy stops one short of the end, so the path is
        // always terminated.
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        // False as well when no socket could be made; the test asserts it before it relies on the
        // file.
        bound = descriptor >= 0 &&
                bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~SocketFile() {
        if (descriptor >= 0) {
            close(descriptor);
        }
    }
    int descriptor;
    bool bound = false;
};

// Opens name on a thread of its own, so that an open that blocks fails the test instead of
// hanging it: a FIFO's blocked open is released by opening its other end.
std::FILE* openBounded(const std::string& name, std::string& refusal) {
    // The launch policy forces a real thread; a deferred call would run only inside get and could
    // not be timed. The references it captures stay valid because get waits for it before this
    // function returns.
    auto opening =
        std::async(std::launch::async, [&] { return text_mode::openTextFile(name.c_str(), &refusal); });
    if (opening.wait_for(std::chrono::seconds(2)) == std::future_status::timeout) {
        ADD_FAILURE() << "opening " << name << " blocks";
        // Without blocking, this open succeeds only if a reader is waiting at the FIFO, and fails
        // at once otherwise, so it cannot hang in its turn.
        const int writer = ::open(name.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) {
            close(writer);
        }
    }
    // Waits for the thread to finish; a stream that was opened after all goes to the caller.
    return opening.get();
}

#endif

// Only a regular file opens. Whatever else a name is there for is refused, at once and with
// the reason; a name that is not there gives the system's.
TEST_F(TextModeReading, OnlyRegularFilesOpen) {
#ifdef _WIN32
    for (const char* row : {"a FIFO", "/dev/zero", "a socket file"}) {
        testing_support::skipRow(row, "Linux only; Windows has the device and pipe names below");
    }
    // Device names open in every folder; a pipe name would connect to the pipe's server.
    struct Case {
        std::string name;
        const char* refusal;
    } cases[] = {
        {"NUL", "a character device, not a regular file"},
        {(folder.path() / "NUL").string(), "a character device, not a regular file"},
        {"\\\\.\\pipe\\patchmodules-test", "a pipe, not a regular file"},
        {"//./pipe/patchmodules-test", "a pipe, not a regular file"},
        {"\\\\.\\COM1", "a device, not a regular file"},
        {folder.path().string(), "a directory, not a regular file"},
        {(folder.path() / "missing.txt").string(), "No such file or directory"},
        {"", "No such file or directory"},
    };
    // Called directly, without the time limit that the other platform's rows run under.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string refusal;
        EXPECT_EQ(text_mode::openTextFile(c.name.c_str(), &refusal), nullptr);
        EXPECT_EQ(refusal, c.refusal);
    }
#else
    // A FIFO that nobody writes to, readable and writable by its owner, so that the refusal comes
    // from its kind and not from its permissions.
    const std::string fifo = (folder.path() / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const SocketFile socketFile((folder.path() / "socket").string());
    ASSERT_TRUE(socketFile.bound);
    struct Case {
        std::string name;
        const char* refusal;
    } cases[] = {
        {fifo, "a FIFO, not a regular file"},  // without a writer a plain open blocks for ever
        {"/dev/zero", "a character device, not a regular file"},  // never ends
        {folder.path().string(), "a directory, not a regular file"},
        {(folder.path() / "socket").string(), "a socket, not a regular file"},
        {(folder.path() / "missing.txt").string(), "No such file or directory"},
        {"", "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh string for each case, so a reason left from the one before cannot pass for this
        // one.
        std::string refusal;
        EXPECT_EQ(openBounded(c.name, refusal), nullptr);
        EXPECT_EQ(refusal, c.refusal);
    }
#endif
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "missing.txt")) << "opening creates nothing";

    // The other side of the rule: a regular file opens and leaves the reason empty. The pair comes
    // out as one line feed in the text while the bytes on disk keep it.
    const std::string path = folder.write("kept.txt", "abc\r\n");
    std::string refusal;
    Stream stream(text_mode::openTextFile(path.c_str(), &refusal));
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(refusal, "");
    EXPECT_EQ(readRest(stream.get()), "abc\n");
    EXPECT_EQ(readBytes(path), "abc\r\n") << "reading changes nothing";
}

}  // namespace
