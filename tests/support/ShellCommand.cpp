// Client programs run through the shell: popen on Linux; under Wine, Linux's /bin/sh started
// as a child of the Windows test program, which Wine runs as the Linux program it is.
#include "ShellCommand.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <string>

namespace testing_support {

namespace {

std::string bounded(const std::string& command, int seconds, bool withErrors) {
    return "timeout " + std::to_string(seconds) + " " + command + (withErrors ? " 2>&1" : " 2>/dev/null");
}

#ifdef _WIN32
// Wine does not pass a Linux program's exit status on to its Windows parent: the shell writes
// it after the output, behind this marker.
constexpr const char* kStatusMarker = "\n--exit-status--";

// One argument of a Windows command line, as CommandLineToArgvW splits it again.
std::string quoted(const std::string& argument) {
    std::string out = "\"";
    size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, '\\');
    return out + "\"";
}
#endif

}  // namespace

CommandOutput runCommand(const std::string& command, int seconds, bool withErrors) {
    CommandOutput out;
#ifdef _WIN32
    const std::string script = bounded(command, seconds, withErrors) + "; printf '" +
                               std::string(kStatusMarker).replace(0, 1, "\\n") + "%s' \"$?\"";
    std::string line = "/bin/sh -c " + quoted(script);
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherited, 0)) {
        return out;
    }
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    HANDLE nothing = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                                 OPEN_EXISTING, 0, nullptr);
    STARTUPINFOA start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = nothing;
    start.hStdOutput = writeEnd;
    start.hStdError = writeEnd;
    PROCESS_INFORMATION process{};
    const BOOL started =
        CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start, &process);
    CloseHandle(writeEnd);
    if (nothing != INVALID_HANDLE_VALUE) {
        CloseHandle(nothing);
    }
    if (!started) {
        CloseHandle(readEnd);
        return out;
    }
    char buffer[4096];
    DWORD n = 0;
    std::string all;
    while (ReadFile(readEnd, buffer, sizeof buffer, &n, nullptr) && n > 0) {
        all.append(buffer, n);
    }
    CloseHandle(readEnd);
    WaitForSingleObject(process.hProcess, 5000);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    const size_t marker = all.rfind(kStatusMarker);
    if (marker == std::string::npos) {
        out.text = all;
        return out;
    }
    out.text = all.substr(0, marker);
    out.status = std::atoi(all.c_str() + marker + std::char_traits<char>::length(kStatusMarker));
#else
    FILE* pipe = ::popen(bounded(command, seconds, withErrors).c_str(), "r");
    if (pipe == nullptr) {
        return out;
    }
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        out.text.append(buffer, n);
    }
    const int status = ::pclose(pipe);
    out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
    return out;
}

std::string shellPath(const std::string& path) {
#ifdef _WIN32
    // Wine's own export, absent on Windows itself, where the path stays as it is.
    using ToUnix = char*(__cdecl*)(const wchar_t*);
    const auto toUnix = reinterpret_cast<ToUnix>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (toUnix == nullptr) {
        return path;
    }
    std::wstring wide(path.begin(), path.end());
    char* unix = toUnix(wide.c_str());
    if (unix == nullptr) {
        return path;
    }
    std::string result = unix;
    HeapFree(GetProcessHeap(), 0, unix);
    return result;
#else
    return path;
#endif
}

bool haveProgram(const std::string& program) {
    return runCommand("sh -c 'command -v " + program + "'", 10).status == 0;
}

}  // namespace testing_support
