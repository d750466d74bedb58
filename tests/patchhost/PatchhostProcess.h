// Runs the patchhost program as a child process with pipes on its standard streams, for tests
// that drive it as a user would. Every wait is bounded; the destructor kills what still runs.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "TerminalScreen.h"

class PatchhostProcess {
public:
    // Its standard streams: pipes, or one terminal for all three, as a person at a terminal
    // has. The terminal is a pseudo-terminal of 80 columns, the controlling terminal of the
    // program (so that Ctrl-C written to it sends SIGINT), of type TERM=xterm, reading raw
    // (what is written arrives as it is, without echo) and writing each line feed as a
    // carriage return and a line feed, with EDITRC=/dev/null so that no ~/.editrc changes the
    // keys. What it shows is read with waitForScreen, not outLine or errLine. (Linux only.)
    // terminalWithErrorsToPipe is that terminal with standard error sent to a pipe, as
    // "2> server.log" does: errLine reads the pipe.
    enum class Input { pipe, terminal, terminalWithErrorsToPipe };

    // How it is started, beyond its arguments.
    struct Options {
        Input input = Input::pipe;
        std::string folder;                    // the folder it runs in; "" for the test's own
        long long fileSizeLimit = -1;          // RLIMIT_FSIZE in bytes (a full disk); -1 for none
        std::vector<std::string> environment;  // NAME=VALUE set on top of the test's own
        std::string program;                   // "" for this build's patchhost (Linux only)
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

    // Terminal: reads what the program writes until until(screen) holds, for at most timeout;
    // whether it held.
    bool waitForScreen(const std::function<bool(const TerminalScreen&)>& until,
                       std::chrono::milliseconds timeout = kWait);
    const TerminalScreen& screen() const { return shown; }

    // Linux only.
    void signal(int number);
    int processId() const;
    // The exit status (as waitpid gives it; on Windows the exit code) once the process ended
    // within the time-out. 0 is a clean exit with status 0 on both.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout = kWait);

    static constexpr std::chrono::milliseconds kWait{10000};

private:
    struct Stream {
        int fd = -1;
        std::string buffer;
#ifdef _WIN32
        // A thread reads the pipe into buffer; lineFrom waits for it.
        void* pipe = nullptr;
        std::mutex lock;
        std::condition_variable grown;
        bool ended = false;
        std::thread reader;
#endif
    };
    std::optional<std::string> lineFrom(Stream& stream, std::chrono::milliseconds timeout);
    // Reads what has come on stream, waiting until deadline at most; false once it is closed.
    bool readSome(Stream& stream, std::chrono::steady_clock::time_point deadline);

#ifdef _WIN32
    void* process = nullptr;
    void* inputPipe = nullptr;
#else
    int pid = -1;
    int input = -1;
#endif
    Stream out, err;
    bool onTerminal = false;
    TerminalScreen shown;
    std::optional<int> status;
};

// The parts of waitForExit's status: whether the program exited (was not ended by a signal),
// and its exit status.
bool exitedNormally(int status);
int exitStatusOf(int status);

// The patchhost program of this build, and the folder of the test plug-in.
std::string patchhostProgram();
std::string echoPluginFolder();
// Writes text to a new file in the test's scratch folder and returns its path.
std::string writeScratchFile(const std::string& name, const std::string& text);
// The reply to a GET of path on 127.0.0.1:port, by curl (bare replies, without a status line,
// are taken as HTTP/0.9 would); empty when none came within five seconds.
std::string fetchPage(int port, const std::string& path);
