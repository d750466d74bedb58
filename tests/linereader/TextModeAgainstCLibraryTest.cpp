// The line reader's own text mode against the Windows C library's ("rt"): the same files read
// line by line both ways, over a table of the cases that matter and the text-mode fuzz
// corpus. Each difference is printed; the C library's reading is what the module's text mode
// stands for, so a difference fails the test. Linux's C library has no text mode ("r" reads
// the bytes as they are): there the test says so and is skipped.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "TestSupport.h"
#include "TextModeReading.h"

namespace {

using testing_support::TempFolder;

// The module's line: fgets with 9999, so at most 9998 characters; kept up to its first zero.
constexpr int kFgetsSize = 9999;

struct Closer {
    void operator()(std::FILE* f) const {
        if (f != nullptr) {
            std::fclose(f);
        }
    }
};
using Stream = std::unique_ptr<std::FILE, Closer>;

std::vector<std::string> emulated(const std::string& path) {
    std::vector<std::string> lines;
    Stream stream(text_mode::openTextFile(path.c_str()));
    std::vector<char> line(text_mode::kLineLimit + 1);
    while (stream && text_mode::readTextLine(stream.get(), line.data()) > 0) {
        lines.emplace_back(line.data());
    }
    return lines;
}

std::vector<std::string> cLibrary(const std::string& path) {
    std::vector<std::string> lines;
    Stream stream(std::fopen(path.c_str(), "rt"));
    std::vector<char> line(kFgetsSize + 1);
    while (stream && std::fgets(line.data(), kFgetsSize, stream.get()) != nullptr) {
        lines.emplace_back(line.data());
    }
    return lines;
}

std::string shown(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) {
        out += "[";
        for (unsigned char c : line.substr(0, 40)) {
            char hex[8];
            std::snprintf(hex, sizeof hex, c < 0x20 || c >= 0x7f ? "\\x%02x" : "%c", c);
            out += hex;
        }
        out += line.size() > 40 ? "...(" + std::to_string(line.size()) + ")]" : "]";
    }
    return out;
}

TEST(TextModeAgainstCLibrary, TheTableAndTheFuzzCorpusReadAsTheCLibraryReadsThem) {
    if (!testing_support::kOnWindows) {
        GTEST_SKIP() << "Windows only: Linux's C library reads \"r\" and \"rt\" as the bytes are";
    }
    struct Case {
        std::string name;
        std::string bytes;
    };
    std::vector<Case> cases = {
        {"pairs", "one\r\ntwo\r\n"},
        {"lone returns", "a\rb\r\rc\n"},
        {"return, return, line feed", "a\r\r\nb"},
        {"line feed, return", "a\n\rb\n"},
        {"a return at the end", "abc\r"},
        {"a return before byte 26",
         "abc\r\x1a"
         "def"},
        {"byte 26 in a line",
         "ab\x1a"
         "cd\r\n"},
        {"byte 26 first",
         "\x1a"
         "abc"},
        {"zero bytes", std::string("a\0b\r\nc\0\0\n\0", 10)},
        {"a line of 9997 and its line feed", std::string(9997, 'x') + "\n"},
        {"a line of 9998 and its line feed", std::string(9998, 'x') + "\n"},
        {"a pair at the line limit", std::string(9997, 'x') + "\r\n" + "y\n"},
        {"a lone return at the line limit", std::string(9997, 'x') + "\ry\n"},
        {"empty", ""},
    };
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(PM_SOURCE_DIR) / "fuzz/corpus/textmode")) {
        // The fuzz input's first byte chooses the way of reading; the file is the rest.
        const std::string input = testing_support::readBytes(entry.path().string());
        cases.push_back(
            {"corpus " + entry.path().filename().string(), input.empty() ? input : input.substr(1)});
    }
    TempFolder folder("text-mode-crt");
    int differences = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.write("case.txt", c.bytes);
        const std::vector<std::string> ours = emulated(path), theirs = cLibrary(path);
        if (ours != theirs) {
            ++differences;
            std::printf("DIFFERENT %s:\n  emulation %s\n  \"rt\"      %s\n", c.name.c_str(),
                        shown(ours).c_str(), shown(theirs).c_str());
        }
        EXPECT_EQ(ours, theirs);
    }
    std::printf("text mode against the C library: %zu files, %d different\n", cases.size(), differences);
}

}  // namespace
