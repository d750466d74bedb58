// The program itself on Windows: GetModuleFileNameW, no SIGPIPE, TerminateProcess.
#include "PlatformProcess.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include <string>
#include <thread>

#include "ThreadToTheEnd.h"
#include "WideText.h"

namespace platform {

std::string executablePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return {};
        }
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    return wide_text::toUtf8(path);
}

void ignoreBrokenPipes() {}

void writeStandardStreamsAsBytes() {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

void exitNow(const std::string& lastWords, int status) {
    // A pipe cannot be asked whether it has room: the write goes on a thread of its own, which
    // is given 100 ms.
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (error != nullptr && error != INVALID_HANDLE_VALUE) {
        HANDLE written = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        try {
            startThreadToTheEnd([error, written, lastWords] {
                DWORD count = 0;
                WriteFile(error, lastWords.data(), static_cast<DWORD>(lastWords.size()), &count, nullptr);
                SetEvent(written);
            });
            WaitForSingleObject(written, 100);
        } catch (...) {
            // No thread: the program ends without its last words.
        }
    }
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
    for (;;) {
        Sleep(INFINITE);
    }
}

}  // namespace platform
