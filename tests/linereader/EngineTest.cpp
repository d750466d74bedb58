// The line reader's engine in a patch: what each file makes it announce, in which order, the
// tick that arrives during the whole-file read, and the failures that announce only a 0.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "LineReaderPatch.h"
#include "TempFolder.h"

namespace {

using testing_support::readBytes;
using testing_support::TempFolder;
using Arrivals = std::vector<std::pair<int, std::string>>;
constexpr int kText = LineReaderPatch::kTextArrival;
constexpr int kOpen = LineReaderPatch::kOpenArrival;

std::string repeat(char c, std::size_t n) { return std::string(n, c); }

class LineReaderEngine : public ::testing::Test {
protected:
    TempFolder folder;
};

TEST_F(LineReaderEngine, EnableAnnouncesTheOpenFlagThenTheWholeText) {
    using namespace std::string_literals;
    std::string manyLines, manyText;
    for (int i = 0; i < 2500; ++i) {
        manyLines += "row " + std::to_string(i) + "\r\n";
        manyText += "row " + std::to_string(i) + "\n";
    }
    struct Case {
        const char* name;
        std::string bytes;
        std::string text;
    } cases[] = {
        {"empty file", "", ""},
        {"two lines", "one\ntwo\n", "one\ntwo\n"},
        {"last line without a line feed", "one\ntwo", "one\ntwo"},
        {"carriage return and line feed pairs", "one\r\ntwo\r\n", "one\ntwo\n"},
        {"lone carriage return", "a\rb\r\n", "a\rb\n"},
        {"byte 26 in the middle", "one\ntwo\x1Athree\n", "one\ntwo"},
        {"9997 characters and a line feed", repeat('a', 9997) + "\n", repeat('a', 9997) + "\n"},
        {"9998 characters and a line feed", repeat('a', 9998) + "\n", repeat('a', 9998) + "\n"},
        {"more than 1000 lines", manyLines, manyText},
        {"zero byte inside a line", "ab\0cd\nef\n"s, "abef\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LineReaderPatch wired;
        wired.readFile(folder.write("case.txt", c.bytes));
        EXPECT_EQ(wired.takeArrivals(), (Arrivals{{kOpen, "1"}, {kText, c.text}}));
        EXPECT_EQ(wired.fetchText(), c.text);
        EXPECT_EQ(wired.fetchFileIsOpen(), 1) << "stays 1 after the file was closed again";
        EXPECT_EQ(wired.reader->file, nullptr);
    }
}

TEST_F(LineReaderEngine, FailedOpensAnnounceOnlyTheZeroAndKeepTheText) {
    testing_support::DebugCapture debug;
    struct Case {
        const char* name;
        std::string fileName;
        std::vector<std::string> debugLines;  // said whatever debug holds
    } cases[] = {
        {"missing file",
         (folder.path() / "missing.txt").string(),
         {"JLineTapObj: not reading " + (folder.path() / "missing.txt").string() +
          ": No such file or directory"}},
        // A relative name says where it was looked for: a misspelt template is otherwise a mystery.
        {"missing file by a relative name",
         "no-such-page.html",
         {"JLineTapObj: not reading no-such-page.html (looked for in " +
          std::filesystem::current_path().string() + "): No such file or directory"}},
        {"empty name", "", {}},
        {"a folder",
         folder.path().string(),
         {"JLineTapObj: not reading " + folder.path().string() + ": a directory, not a regular file"}},
    };
    const std::string earlier = folder.write("earlier.txt", "earlier\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LineReaderPatch wired;
        wired.readFile(earlier);
        wired.takeArrivals();
        debug.clear();
        wired.readFile(c.fileName);
        EXPECT_EQ(wired.takeArrivals(), (Arrivals{{kOpen, "0"}}));
        EXPECT_EQ(wired.fetchText(), "earlier\n");
        EXPECT_EQ(wired.fetchFileIsOpen(), 0);
        EXPECT_EQ(debug.lines(), c.debugLines);
    }
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "missing.txt")) << "opening creates nothing";
}

TEST_F(LineReaderEngine, EachInputDoesOnlyItsOwnPart) {
    const std::string path = folder.write("two.txt", "one\r\ntwo\r\n");
    LineReaderPatch wired;

    wired.sendName(path);
    wired.sendTick(1);
    EXPECT_EQ(wired.takeArrivals(), Arrivals{})
        << "a name alone, or a tick outside a read, announces nothing";
    EXPECT_EQ(wired.reader->fileName, path.c_str());

    wired.sendEnabled(1);
    wired.sendEnabled(1);
    EXPECT_EQ(wired.takeArrivals(),
              (Arrivals{{kOpen, "1"}, {kText, "one\ntwo\n"}, {kOpen, "1"}, {kText, "one\ntwo\n"}}))
        << "every enable reads the file again";

    wired.sendTick(1);
    EXPECT_EQ(wired.takeArrivals(), Arrivals{}) << "no file is open between engine calls";

    wired.sendEnabled(0);
    EXPECT_EQ(wired.takeArrivals(), (Arrivals{{kOpen, "0"}}));
    EXPECT_EQ(wired.fetchText(), "one\ntwo\n") << "disabling keeps the text";
    EXPECT_EQ(readBytes(path), "one\r\ntwo\r\n") << "the file is only read";
}

// A tick of 0 gives out no line, even while a file is open (as during the whole-file read);
// a tick of 1 then gives out the next one.
TEST_F(LineReaderEngine, ATickOfZeroGivesOutNoLine) {
    LineReaderPatch wired;
    wired.reader->enabled = 1;
    wired.reader->file = std::fopen(folder.write("two.txt", "one\r\ntwo\r\n").c_str(), "rb");
    ASSERT_NE(wired.reader->file, nullptr);
    wired.sendTick(0);
    EXPECT_EQ(wired.takeArrivals(), Arrivals{});
    wired.sendTick(1);
    EXPECT_EQ(wired.takeArrivals(), (Arrivals{{kText, "one\n"}}));
}

// A link from file_is_open back to tick: the host delivers the tick while the enabled handling
// announces the open file, so the tick takes the first line and the whole-file read the rest.
TEST_F(LineReaderEngine, TickDuringTheAnnouncementReadsTheNextLine) {
    struct Case {
        const char* name;
        std::string bytes;
        Arrivals arrivals;
        std::string textAfter;
        int openAfter;
    } cases[] = {
        {"three lines",
         "one\r\ntwo\r\nthree",
         {{kOpen, "1"}, {kText, "one\n"}, {kText, "two\nthree"}},
         "two\nthree",
         1},
        {"one line: the rest is empty", "only\n", {{kOpen, "1"}, {kText, "only\n"}, {kText, ""}}, "", 1},
        {"9998 characters: the line feed is the rest",
         repeat('a', 9998) + "\n",
         {{kOpen, "1"}, {kText, repeat('a', 9998)}, {kText, "\n"}},
         "\n",
         1},
        {"a pair that ends a line of 9998 reads as its line feed",
         repeat('a', 9997) + "\r\n",
         {{kOpen, "1"}, {kText, repeat('a', 9997) + "\n"}, {kText, ""}},
         "",
         1},
        {"a pair after 9998 characters",
         repeat('a', 9998) + "\r\nz",
         {{kOpen, "1"}, {kText, repeat('a', 9998)}, {kText, "\nz"}},
         "\nz",
         1},
        // The tick meets the end first: it closes the file and announces 0, and the loop's
        // second tick (value 0) does nothing; no whole-file read follows.
        {"empty file", "", {{kOpen, "1"}, {kOpen, "0"}}, "before", 0},
        {"byte 26 first",
         "\x1A"
         "hidden\n",
         {{kOpen, "1"}, {kOpen, "0"}},
         "before",
         0},
    };
    // With the loop, the tick takes the first line and the whole-file read the second.
    const std::string before = folder.write("before.txt", "first\nbefore");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LineReaderPatch wired(/*loopTick=*/true);
        wired.readFile(before);
        wired.sendEnabled(0);
        ASSERT_EQ(wired.fetchText(), "before");
        wired.takeArrivals();

        wired.readFile(folder.write("case.txt", c.bytes));
        EXPECT_EQ(wired.takeArrivals(), c.arrivals);
        EXPECT_EQ(wired.fetchText(), c.textAfter);
        EXPECT_EQ(wired.fetchFileIsOpen(), c.openAfter);
        EXPECT_EQ(wired.reader->file, nullptr);
    }
}

}  // namespace
