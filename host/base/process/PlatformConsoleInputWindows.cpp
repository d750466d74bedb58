// Standard input on Windows: a console or pipe cannot be waited on beside events, so a thread
// of its own reads it and hands the bytes over, with an event set while any are waiting.
#include "PlatformConsoleInput.h"

#include <windows.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "ThreadToTheEnd.h"
#include "WaitableHandlesWindows.h"

namespace platform {

namespace {
constexpr DWORD kChunk = 4096;
// The reader takes no more before the host's thread has taken this much: input is read
// as the patch uses it, as on Linux.
constexpr size_t kMaxWaiting = 1 << 20;
}  // namespace

struct ConsoleInput::Reader {
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    bool console = false;
    HANDLE available = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::mutex lock;
    std::condition_variable room;
    std::string waiting;  // bytes read, not yet taken
    bool ended = false;   // the end of the input (or a failure) follows the bytes waiting
    bool failed = false;

    void run() {
        char chunk[kChunk];
        for (;;) {
            DWORD got = 0;
            const BOOL ok = ReadFile(input, chunk, kChunk, &got, nullptr);
            const DWORD error = ok ? 0 : GetLastError();
            if (error == ERROR_OPERATION_ABORTED) {
                continue;  // a console read that Ctrl-C broke off
            }
            std::unique_lock<std::mutex> guard(lock);
            if (!ok || got == 0) {
                ended = true;
                failed = !ok && error != ERROR_BROKEN_PIPE && error != ERROR_HANDLE_EOF;
                SetEvent(available);
                return;
            }
            std::string text(chunk, got);
            if (console) {
                text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
            }
            waiting += text;
            SetEvent(available);
            room.wait(guard, [&] { return waiting.size() < kMaxWaiting; });
        }
    }
};

ConsoleInput::ConsoleInput() : reader(std::make_shared<Reader>()) {
    DWORD mode = 0;
    reader->console = GetConsoleMode(reader->input, &mode) != 0;
    if (reader->input == nullptr || reader->input == INVALID_HANDLE_VALUE) {
        reader->ended = true;
        SetEvent(reader->available);
        return;
    }
    // Never joined: a read of a console or pipe cannot be broken off, and the program's end ends it.
    platform::startThreadToTheEnd([shared = reader] { shared->run(); });
}

ConsoleInput::~ConsoleInput() {
    if (openedTerminal) {
        std::fclose(openedTerminal);
    }
}

int ConsoleInput::descriptor() const { return waitable::toDescriptor(reader->available); }

long ConsoleInput::read(char* buffer, std::size_t size) {
    std::lock_guard<std::mutex> guard(reader->lock);
    if (!reader->waiting.empty()) {
        const size_t n = std::min(size, reader->waiting.size());
        std::memcpy(buffer, reader->waiting.data(), n);
        reader->waiting.erase(0, n);
        if (reader->waiting.empty() && !reader->ended) {
            ResetEvent(reader->available);
        }
        reader->room.notify_one();
        return static_cast<long>(n);
    }
    if (reader->ended) {
        return reader->failed ? -1 : 0;
    }
    ResetEvent(reader->available);
    return kNothingYet;
}

bool ConsoleInput::isTerminal() const { return reader->console; }

std::FILE* ConsoleInput::terminalOutput() {
    if (!isTerminal()) {
        return nullptr;
    }
    DWORD mode = 0;
    if (GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode)) {
        return stderr;
    }
    if (!openedTerminal) {
        openedTerminal = std::fopen("CONOUT$", "w");  // the console the input is typed at
    }
    return openedTerminal;
}

}  // namespace platform
