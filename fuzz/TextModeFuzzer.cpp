// Fuzz target: arbitrary bytes as a file read in text mode, one of three ways: line by line to
// the end, whole by the block read, or a number of lines first (as ticks do) and the rest
// whole. Each is checked against a plain model of the translation: the text ends at the first
// byte 26, a carriage return and line feed pair reads as the line feed, a lone carriage return
// stays, a line ends after its line feed or at the line limit, and the whole text keeps each
// line up to its first zero byte. After each read the end stays the end.
//
// Input: the first byte b chooses the way (b % 3: lines, whole, ticks) and the number of lines
// read on ticks (b / 3); the file is the bytes after it. (The block read's megabyte edge is
// left to the unit tests: a file that large makes each run a hundred times slower.)
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "MemoryFile.h"
#include "TextModeReading.h"

namespace {

using text_mode::kLineLimit;

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "text mode fuzzer: %s\n", what);
        std::abort();
    }
}

std::vector<std::string> modelLines(const std::string& bytes) {
    const std::string_view file =
        std::string_view(bytes).substr(0, bytes.find(static_cast<char>(text_mode::kEndOfFileByte)));
    std::string text;
    text.reserve(file.size());
    for (std::size_t at = 0; at < file.size();) {
        std::size_t pair = file.find("\r\n", at);
        if (pair == std::string_view::npos) {
            pair = file.size();
        }
        text.append(file.substr(at, pair - at));  // the pair's line feed starts the next piece
        at = pair + 1;
    }
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t feed = text.find('\n', at);
        const std::size_t end = std::min({feed == std::string::npos ? text.size() : feed + 1, text.size(),
                                          at + static_cast<std::size_t>(kLineLimit)});
        lines.push_back(text.substr(at, end - at));
        at = end;
    }
    return lines;
}

std::string wholeText(const std::vector<std::string>& lines, std::size_t from) {
    std::string text;
    for (std::size_t i = from; i < lines.size(); ++i) {
        text += lines[i].c_str();
    }
    return text;
}

struct Stream {
    explicit Stream(const std::string& name) : file(text_mode::openTextFile(name.c_str())) {
        require(file != nullptr, "a readable file does not open");
    }
    ~Stream() { std::fclose(file); }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    std::FILE* file;
};

// Reads one line; false at the end.
bool readLine(std::FILE* file, std::vector<char>& buffer, std::string& line) {
    const int count = text_mode::readTextLine(file, buffer.data());
    require(count >= 0 && count <= kLineLimit, "line count out of range");
    require(buffer[static_cast<std::size_t>(count)] == '\0', "line not terminated");
    line.assign(buffer.data(), static_cast<std::size_t>(count));
    return count > 0;
}

void requireEnd(std::FILE* file, std::vector<char>& buffer) {
    std::string line;
    require(!readLine(file, buffer, line), "a line after the end");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static MemoryFile& file = *new MemoryFile;
    static std::vector<char>& buffer = *new std::vector<char>(kLineLimit + 1);

    const int way = size > 0 ? data[0] % 3 : 0;
    const std::size_t ticks = size > 0 ? data[0] / 3 : 0;
    const std::size_t skip = size > 0 ? 1 : 0;
    const std::string bytes(reinterpret_cast<const char*>(data) + skip, size - skip);
    file.write(bytes);
    const std::vector<std::string> lines = modelLines(bytes);

    Stream stream(file.path());
    if (way == 0) {
        std::string line;
        for (const std::string& expected : lines) {
            require(readLine(stream.file, buffer, line), "the file ends early");
            require(line == expected, "a line differs");
        }
        requireEnd(stream.file, buffer);
        requireEnd(stream.file, buffer);
    } else if (way == 1) {
        std::string text;
        text_mode::appendRemainingText(stream.file, text);
        require(text == wholeText(lines, 0), "the whole text differs");
        std::string again;
        text_mode::appendRemainingText(stream.file, again);
        require(again.empty(), "a second read of the rest is not empty");
        requireEnd(stream.file, buffer);
    } else {
        std::string line;
        std::size_t taken = 0;
        for (; taken < ticks && taken < lines.size(); ++taken) {
            require(readLine(stream.file, buffer, line), "the file ends early on a tick");
            require(line == lines[taken], "a line read on a tick differs");
        }
        std::string text = "kept";
        text_mode::appendRemainingText(stream.file, text);
        require(text == "kept" + wholeText(lines, taken), "the rest after the ticks differs");
        requireEnd(stream.file, buffer);
    }
    return 0;
}
