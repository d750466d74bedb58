// Client programs run through the shell: popen on Linux; under Wine, Linux's /bin/sh started
// as a child of the Windows test program, which Wine runs as the Linux program it is.
#include "ShellCommand.h"

#ifdef _WIN32
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "TempFolder.h"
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

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
#endif

}  // namespace

CommandOutput runCommand(const std::string& command, int seconds, bool withErrors) {
    CommandOutput out;
#ifdef _WIN32
    // Wine passes neither a Windows pipe nor the exit status on to a Linux child: the shell
    // writes both to files, the status last (by a rename, so it is there whole or not at all).
    const TempFolder files("shell-command");
    const std::string output = shellPath((files.path() / "output").string());
    const std::string status = shellPath((files.path() / "status").string());
    const std::string script = "( " + bounded(command, seconds, withErrors) + " ) < /dev/null > '" + output +
                               "'; echo $? > '" + status + ".part'; mv '" + status + ".part' '" + status +
                               "'";
    std::string line = "/bin/sh -c " + windowsArgument(script);
    STARTUPINFOA start{};
    start.cb = sizeof start;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start,
                        &process)) {
        return out;
    }
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds + 10);
    const std::filesystem::path statusFile = files.path() / "status";
    while (!std::filesystem::exists(statusFile) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!std::filesystem::exists(statusFile)) {
        return out;
    }
    out.text = readAll((files.path() / "output").string());
    out.status = std::atoi(readAll(statusFile.string()).c_str());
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

#ifdef _WIN32
std::string windowsArgument(const std::string& argument) {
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

std::string shellPath(const std::string& path) {
#ifdef _WIN32
    // Wine's own export, absent on Windows itself, where the path stays as it is.
    using ToUnix = char*(__cdecl*)(const wchar_t*);
    const auto toUnix = reinterpret_cast<ToUnix>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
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
