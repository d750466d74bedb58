// Runs the patchhost program as a child process with pipes on its standard streams, for tests
// that drive it as a user would. Every wait is bounded; the destructor kills what still runs.
#pragma once

#include <sys/types.h>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

class PatchhostProcess {
public:
    // Its standard input: a pipe, or a terminal (a pseudo-terminal in raw mode, so that what
    // is written arrives as it is, without echo).
    enum class Input { pipe, terminal };

    // How it is started, beyond its arguments.
    struct Options {
        Input input = Input::pipe;
        std::string folder;                    // the folder it runs in; "" for the test's own
        long long fileSizeLimit = -1;          // RLIMIT_FSIZE in bytes (a full disk); -1 for none
        std::vector<std::string> environment;  // NAME=VALUE set on top of the test's own
    };

    // Starts patchhost with these arguments (the program's own path comes first by itself).
    explicit PatchhostProcess(const std::vector<std::string>& arguments, Input input = Input::pipe);
    PatchhostProcess(const std::vector<std::string>& arguments, const Options& options);
    PatchhostProcess(const PatchhostProcess&) = delete;
    PatchhostProcess& operator=(const PatchhostProcess&) = delete;
    ~PatchhostProcess();

    // Writes text to its standard input; nothing once the program has gone (no SIGPIPE).
    void write(const std::string& text);
    void closeInput();
    // The next line of standard output or standard error, without its line break; nothing
    // when none came within the time-out.
    std::optional<std::string> outLine(std::chrono::milliseconds timeout = kWait);
    std::optional<std::string> errLine(std::chrono::milliseconds timeout = kWait);
    // Output lines up to (not including) the first equal to marker.
    std::vector<std::string> outLinesUntil(const std::string& marker,
                                           std::chrono::milliseconds timeout = kWait);

    void signal(int number);
    // The exit status (as waitpid gives it) once the process ended within the time-out.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout = kWait);

    static constexpr std::chrono::milliseconds kWait{10000};

private:
    struct Stream {
        int fd = -1;
        std::string buffer;
    };
    std::optional<std::string> lineFrom(Stream& stream, std::chrono::milliseconds timeout);

    pid_t pid = -1;
    int input = -1;
    Stream out, err;
    std::optional<int> status;
};

// The patchhost program of this build, and the folder of the test plug-in.
std::string patchhostProgram();
std::string echoPluginFolder();
// Writes text to a new file in the test's scratch folder and returns its path.
std::string writeScratchFile(const std::string& name, const std::string& text);
// The reply to a GET of path on 127.0.0.1:port, by curl (bare replies, without a status line,
// are taken as HTTP/0.9 would); empty when none came within five seconds.
std::string fetchPage(int port, const std::string& path);
