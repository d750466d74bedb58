// Text-mode reading for the line reader: the line-at-a-time read and the fast block read of
// the rest of a file, which give the same text.
#include "TextModeReading.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>

#include "PlatformFileStreams.h"

namespace text_mode {

namespace {

// Large enough that the read costs a few system calls per megabyte and the per-block work
// (the scans below) runs over long stretches; small enough to stay cache-friendly.
constexpr std::size_t kReadBlockSize = std::size_t{1} << 20;

// Where the block read stands within the current line, as readTextLine would have cut it.
struct LineCursor {
    std::size_t column = 0;  // characters of the current line taken so far, below kLineLimit
    bool cut = false;        // the line met a zero byte: the rest of it is not kept
};

// Moves the cursor over run, a stretch of translated text without zero bytes.
void advance(LineCursor& cursor, std::string_view run) {
    const std::size_t lastFeed = run.rfind('\n');
    const std::size_t after =
        lastFeed == std::string_view::npos ? cursor.column + run.size() : run.size() - lastFeed - 1;
    cursor.column = after % kLineLimit;
}

// Drops, in place, the characters of text[from, end) that the line read would not keep (from a
// zero byte to the end of its line); returns the new end.
std::size_t keepLineTexts(char* text, std::size_t from, std::size_t end, LineCursor& cursor) {
    std::size_t read = from;
    std::size_t write = from;
    while (read < end) {
        if (cursor.cut) {
            const std::size_t limit = std::min(end, read + (kLineLimit - cursor.column));
            const void* feed = std::memchr(text + read, '\n', limit - read);
            if (feed != nullptr) {
                read = static_cast<std::size_t>(static_cast<const char*>(feed) - text) + 1;
                cursor = LineCursor{};
            } else {
                cursor.column += limit - read;
                read = limit;
                if (cursor.column == static_cast<std::size_t>(kLineLimit)) {
                    cursor = LineCursor{};
                }
            }
            continue;
        }
        const void* zero = std::memchr(text + read, '\0', end - read);
        const std::size_t runEnd =
            zero != nullptr ? static_cast<std::size_t>(static_cast<const char*>(zero) - text) : end;
        advance(cursor, std::string_view(text + read, runEnd - read));
        if (write != read) {
            std::memmove(text + write, text + read, runEnd - read);
        }
        write += runEnd - read;
        read = runEnd;
        if (zero != nullptr) {
            cursor.cut = true;  // the zero itself is the first character dropped
        }
    }
    return write;
}

// Appends the translation of raw[0, size) to out. A carriage return at the very end waits in
// pendingReturn for the next block's first character, unless the text ends there (atEnd).
void appendTranslated(const char* raw, std::size_t size, bool atEnd, bool& pendingReturn, std::string& out) {
    std::size_t at = 0;
    if (pendingReturn) {
        pendingReturn = false;
        if (size > 0 && raw[0] == '\n') {
            out.push_back('\n');
            at = 1;
        } else {
            out.push_back('\r');
        }
    }
    while (at < size) {
        const void* found = std::memchr(raw + at, '\r', size - at);
        if (found == nullptr) {
            out.append(raw + at, size - at);
            return;
        }
        const std::size_t ret = static_cast<std::size_t>(static_cast<const char*>(found) - raw);
        if (ret + 1 == size && !atEnd) {
            out.append(raw + at, ret - at);
            pendingReturn = true;
            return;
        }
        const bool pair = ret + 1 < size && raw[ret + 1] == '\n';
        // A pair loses its carriage return (its line feed starts the next run); a lone one stays.
        out.append(raw + at, pair ? ret - at : ret + 1 - at);
        at = ret + 1;
    }
}

// Makes room for the rest of the file at once, so that the text is built without regrowing;
// the translated text is never longer than the bytes it comes from. Only an estimate: a size
// that cannot be had, or a reservation that cannot be had, leaves out as it is. The size comes
// from the descriptor, not from seeking: a seek would drop a byte pushed back on the stream (the
// byte 26 that ends the text), and a later read would then go on past it.
void reserveForRest(std::FILE* stream, std::string& out) {
    const long here = std::ftell(stream);
    const long long size = here < 0 ? -1 : platform::fileSize(stream);
    if (size < 0) {
        return;
    }
    if (size > here) {
        try {
            out.reserve(out.size() + static_cast<std::size_t>(size - here));
        } catch (const std::exception&) {
            // Grow as the text comes instead.
        }
    }
}

}  // namespace

std::FILE* openTextFile(const char* name, std::string* refusal) {
    const auto fail = [&](int error) -> std::FILE* {
        if (refusal != nullptr) {
            *refusal = std::strerror(error);
        }
        return nullptr;
    };
    std::FILE* stream = platform::openRegularFile(name, refusal);
    if (stream == nullptr) {
        return nullptr;
    }
    // A stream that opens but cannot be read counts as one that cannot be opened.
    const int first = std::getc(stream);
    if (first == EOF) {
        if (std::ferror(stream)) {
            const int error = errno;
            std::fclose(stream);
            return fail(error);
        }
        std::clearerr(stream);
    } else {
        std::ungetc(first, stream);
    }
    return stream;
}

std::string folderOfName(const char* name) {
    // (On Windows a name from the root of the drive, or in the device namespace, starts with a
    // slash or a backslash.)
    if (name[0] == '/' || name[0] == '\\' || std::filesystem::path(name).is_absolute()) {
        return "";
    }
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::current_path(error);
    return error ? std::string() : folder.string();
}

int readTextLine(std::FILE* stream, char* line) {
    int count = 0;
    while (count < kLineLimit) {
        int c = std::getc(stream);
        if (c == EOF) {
            break;
        }
        if (c == kEndOfFileByte) {
            std::ungetc(c, stream);  // every later read ends here too
            break;
        }
        if (c == '\r') {
            const int next = std::getc(stream);
            if (next == '\n') {
                c = '\n';
            } else if (next != EOF) {
                std::ungetc(next, stream);
            }
        }
        line[count++] = static_cast<char>(c);
        if (c == '\n') {
            break;
        }
    }
    line[count] = '\0';
    return count;
}

void appendRemainingText(std::FILE* stream, std::string& out) {
    const std::unique_ptr<char[]> raw(new char[kReadBlockSize]);
    reserveForRest(stream, out);
    LineCursor cursor;
    bool pendingReturn = false;
    for (;;) {
        const std::size_t got = std::fread(raw.get(), 1, kReadBlockSize, stream);
        if (got == 0) {
            break;
        }
        const void* endByte = std::memchr(raw.get(), kEndOfFileByte, got);
        const std::size_t usable =
            endByte != nullptr ? static_cast<std::size_t>(static_cast<const char*>(endByte) - raw.get())
                               : got;
        const std::size_t from = out.size();
        appendTranslated(raw.get(), usable, endByte != nullptr, pendingReturn, out);
        out.resize(keepLineTexts(out.data(), from, out.size(), cursor));
        if (endByte != nullptr) {
            std::ungetc(kEndOfFileByte, stream);  // every later read ends here too
            return;
        }
    }
    if (pendingReturn) {
        const std::size_t from = out.size();
        out.push_back('\r');
        out.resize(keepLineTexts(out.data(), from, out.size(), cursor));
    }
}

}  // namespace text_mode
