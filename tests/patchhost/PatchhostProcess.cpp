// Child process plumbing for the patchhost tests: fork and exec (Windows: CreateProcess),
// pipes, bounded reads and waits.
#include "PatchhostProcess.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#endif
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "ShellCommand.h"
#include "TempFolder.h"

#ifndef _WIN32
namespace {

void makePipe(int fds[2]) {
    // With O_CLOEXEC neither end outlives exec, so the program keeps only the copies dup2 makes.
    // Otherwise it would hold the write end of its own input pipe and not see the end of input
    // after closeInput.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
}

}  // namespace
#endif

std::string patchhostProgram() { return PATCHHOST_PROGRAM; }
std::string echoPluginFolder() { return ECHO_PLUGIN_DIR; }

// The scratch folder of this test process, removed when the process ends.
const testing_support::TempFolder& scratchRoot() {
    static const testing_support::TempFolder root("patchhost-test");
    return root;
}

std::string writeScratchFile(const std::string& name, const std::string& text) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The running test's name is the folder, so two tests can use the same file name without
    // sharing a file; outside a test the folder is "any".
    return scratchRoot().write((info ? std::string(info->name()) : std::string("any")) + "/" + name, text);
}

std::string fetchPage(int port, const std::string& path) {
    // The address stands in single quotes so that ? and & in path reach curl untouched by the
    // shell; path itself must therefore hold no single quote.
    return testing_support::runCommand(
               "curl -s --http0.9 --max-time 5 'http://127.0.0.1:" + std::to_string(port) + path + "'", 30)
        .text;
}

PatchhostProcess::PatchhostProcess(const std::vector<std::string>& arguments, Input kind)
    : PatchhostProcess(arguments, Options{kind, "", -1, {}, ""}) {}

std::vector<std::string> PatchhostProcess::outLinesUntil(const std::string& marker,
                                                         std::chrono::milliseconds timeout) {
    std::vector<std::string> lines;
    // One deadline covers all the lines together: with 10000 ms and a first line after 4000, the
    // second gets at most 6000.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (auto line = outLine(std::chrono::duration_cast<std::chrono::milliseconds>(
               deadline - std::chrono::steady_clock::now()))) {
        // The marker is taken from the stream too, so the next outLine starts after it.
        if (*line == marker) {
            return lines;
        }
        lines.push_back(*line);
    }
    // Also reached when the output ends early. The test is marked as failed but goes on, with the
    // lines gathered so far.
    ADD_FAILURE() << "no line \"" << marker << "\" within " << timeout.count() << " ms";
    return lines;
}

#ifdef _WIN32

namespace {

// A pipe whose end ours is not inherited by the child; theirs is.
void makePipe(HANDLE& ours, HANDLE& theirs, bool theyRead) {
    // CreatePipe gives both ends the same inheritance, so both start inheritable and ours is taken
    // back below. If the program inherited our end of its input, closing ours would not end that
    // input.
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherited, 0)) {
        throw std::runtime_error("CreatePipe failed");
    }
    ours = theyRead ? writeEnd : readEnd;
    theirs = theyRead ? readEnd : writeEnd;
    SetHandleInformation(ours, HANDLE_FLAG_INHERIT, 0);
}

}  // namespace

PatchhostProcess::PatchhostProcess(const std::vector<std::string>& arguments, const Options& options) {
    if (options.input != Input::pipe || options.fileSizeLimit >= 0) {
        throw std::runtime_error("a terminal as standard input and a file size limit are Linux only");
    }
    HANDLE childIn = nullptr, childOut = nullptr, childErr = nullptr;
    HANDLE ourIn = nullptr, ourOut = nullptr, ourErr = nullptr;
    makePipe(ourIn, childIn, true);
    makePipe(ourOut, childOut, false);
    makePipe(ourErr, childErr, false);
    std::string line = testing_support::windowsArgument(patchhostProgram());
    for (const std::string& a : arguments) {
        line += " " + testing_support::windowsArgument(a);
    }
    STARTUPINFOA start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = childIn;
    start.hStdOutput = childOut;
    start.hStdError = childErr;
    PROCESS_INFORMATION started{};
    const BOOL ok =
        CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start, &started);
    // The program has its own copies by now. While ours of the write ends stayed open, ReadFile
    // would not report the end of the pipe and the reader threads would not finish.
    CloseHandle(childIn);
    CloseHandle(childOut);
    CloseHandle(childErr);
    inputPipe = ourIn;
    out.pipe = ourOut;
    err.pipe = ourErr;
    // ReadFile on these pipes blocks without a time limit, so a thread per stream does that
    // waiting and lineFrom can wait on the condition variable with a deadline. Reading both at
    // once also keeps the program from stalling on a full pipe nobody is asking about.
    for (Stream* stream : {&out, &err}) {
        stream->reader = std::thread([stream] {
            char chunk[4096];
            DWORD n = 0;
            // The lock is taken only after ReadFile returns, so lineFrom can take lines while the
            // thread waits for more.
            while (ReadFile(stream->pipe, chunk, sizeof chunk, &n, nullptr) && n > 0) {
                std::lock_guard<std::mutex> guard(stream->lock);
                stream->buffer.append(chunk, n);
                stream->grown.notify_all();
            }
            // Set under the lock, so that lineFrom cannot miss it between looking at ended and
            // starting to wait.
            std::lock_guard<std::mutex> guard(stream->lock);
            stream->ended = true;
            stream->grown.notify_all();
        });
    }
    if (!ok) {
        throw std::runtime_error("CreateProcess failed for " + line);
    }
    CloseHandle(started.hThread);
    process = started.hProcess;
}

PatchhostProcess::~PatchhostProcess() {
    if (process != nullptr) {
        // A set status means the process was already seen to end. Otherwise it must be ended
        // before the joins below, since a reader finishes only when its pipe does.
        if (!status) {
            TerminateProcess(process, 1);
            WaitForSingleObject(process, 5000);
        }
        CloseHandle(process);
    }
    closeInput();
    for (Stream* stream : {&out, &err}) {
        if (stream->reader.joinable()) {
            stream->reader.join();  // the pipe ends with the process
        }
        CloseHandle(stream->pipe);
    }
}

void PatchhostProcess::write(const std::string& text) {
    size_t done = 0;
    while (inputPipe != nullptr && done < text.size()) {
        DWORD n = 0;
        if (!WriteFile(inputPipe, text.data() + done, static_cast<DWORD>(text.size() - done), &n, nullptr) ||
            n == 0) {
            break;  // the program has gone; its exit status will say why
        }
        done += n;
    }
}

void PatchhostProcess::closeInput() {
    if (inputPipe != nullptr) {
        CloseHandle(inputPipe);
    }
    // Null makes a second call, such as the destructor's, do nothing, and turns later writes into
    // no-ops.
    inputPipe = nullptr;
}

std::optional<std::string> PatchhostProcess::lineFrom(Stream& stream, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> guard(stream.lock);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // The buffer is searched before any wait, so a line already there is returned even when
        // the time left is zero or negative, as outLinesUntil may pass it.
        size_t end = stream.buffer.find('\n');
        if (end != std::string::npos) {
            std::string line = stream.buffer.substr(0, end);
            stream.buffer.erase(0, end + 1);
            return line;
        }
        // wait_until holds the lock again when it returns, and a line may have come in just at the
        // time-out, so the buffer is checked once more before giving up. A last line without a
        // line feed stays in the buffer and is not returned.
        if (stream.ended || stream.grown.wait_until(guard, deadline) == std::cv_status::timeout) {
            if (stream.buffer.find('\n') == std::string::npos) {
                return std::nullopt;
            }
        }
    }
}

std::optional<std::string> PatchhostProcess::outLine(std::chrono::milliseconds timeout) {
    return lineFrom(out, timeout);
}

std::optional<std::string> PatchhostProcess::errLine(std::chrono::milliseconds timeout) {
    return lineFrom(err, timeout);
}

void PatchhostProcess::signal(int) { ADD_FAILURE() << "signals are Linux only"; }

int PatchhostProcess::processId() const {
    ADD_FAILURE() << "a process id is Linux only";
    return -1;
}

bool PatchhostProcess::waitForScreen(const std::function<bool(const TerminalScreen&)>&,
                                     std::chrono::milliseconds) {
    ADD_FAILURE() << "a terminal is Linux only";
    return false;
}

std::optional<int> PatchhostProcess::waitForExit(std::chrono::milliseconds timeout) {
    if (!status && WaitForSingleObject(process, static_cast<DWORD>(timeout.count())) == WAIT_OBJECT_0) {
        DWORD code = 0;
        GetExitCodeProcess(process, &code);
        status = static_cast<int>(code);
    }
    return status;
}

bool exitedNormally(int) { return true; }
int exitStatusOf(int status) { return status; }

#else

PatchhostProcess::PatchhostProcess(const std::vector<std::string>& arguments, const Options& options) {
    const Input kind = options.input;
    // A write to the input of a patchhost that has already ended must fail (EPIPE) and let its
    // exit status tell the test why, not end the whole test process with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    int in[2], o[2], e[2];
    onTerminal = kind != Input::pipe;
    const bool errorsToPipe = kind == Input::terminalWithErrorsToPipe;
    if (onTerminal) {
        // in[0] the terminal's side the program has, in[1] the side the test writes to and
        // reads from.
        termios settings{};
        // This must come before the next two lines: it clears ISIG and OPOST, which they put back.
        cfmakeraw(&settings);
        settings.c_lflag |= ISIG;
        settings.c_oflag |= OPOST | ONLCR;
        settings.c_cc[VINTR] = 3;  // Ctrl-C
        // Has effect only if the program turns canonical mode on, since cfmakeraw leaves it off.
        settings.c_cc[VEOF] = 4;   // Ctrl-D
        winsize size{};
        size.ws_row = 24;
        size.ws_col = 80;
        // openpty fills the controlling side first and the terminal side second, hence in[1]
        // before in[0].
        if (openpty(&in[1], &in[0], nullptr, &settings, &size) != 0) {
            throw std::runtime_error("openpty failed");
        }
        fcntl(in[0], F_SETFD, FD_CLOEXEC);
        fcntl(in[1], F_SETFD, FD_CLOEXEC);
        // A duplicate of the test's side, so that input and out.fd can each be closed alone. The
        // terminal does not hang up at closeInput, as out.fd still holds it open.
        o[0] = fcntl(in[1], F_DUPFD_CLOEXEC, 0);
        o[1] = -1;
        // -1 marks a stream that does not exist: readSome returns false for it at once, so errLine
        // gives nothing without waiting.
        e[0] = e[1] = -1;
        if (errorsToPipe) {
            makePipe(e);
        }
    } else {
        makePipe(in);
        makePipe(o);
        makePipe(e);
    }
    std::vector<std::string> argv_strings{options.program.empty() ? patchhostProgram() : options.program};
    argv_strings.insert(argv_strings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(argv_strings.size() + 1);
    // The pointers are taken once argv_strings is complete, as further growth could move the
    // strings. It must stay alive and unchanged until execv.
    for (std::string& a : argv_strings) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> environment;
    if (onTerminal) {
        environment = {"TERM=xterm", "EDITRC=/dev/null"};
    }
    // Set after the terminal defaults, so the test's settings win: "TERM=dumb" in the options
    // replaces TERM=xterm, because putenv runs in this order.
    environment.insert(environment.end(), options.environment.begin(), options.environment.end());

    pid = fork();
    if (pid == 0) {
        std::signal(SIGPIPE, SIG_DFL);  // an ignored signal would stay ignored across exec
        if (onTerminal) {
            // A session of its own whose controlling terminal is the pseudo-terminal.
            setsid();
            ioctl(in[0], TIOCSCTTY, 0);
        }
        dup2(in[0], STDIN_FILENO);
        dup2(onTerminal ? in[0] : o[1], STDOUT_FILENO);
        // Copies made by dup2 lack the close-on-exec flag and so survive exec. On a plain terminal
        // 0, 1 and 2 are all in[0]; with errors to a pipe 2 is e[1]; with pipes they are in[0],
        // o[1] and e[1].
        dup2(onTerminal && !errorsToPipe ? in[0] : e[1], STDERR_FILENO);
        if (!options.folder.empty() && chdir(options.folder.c_str()) != 0) {
            // _exit skips the exit handlers and unflushed output copied from the test process. 126
            // tells a failed chdir from a failed execv, which gives 127.
            _exit(126);
        }
        if (options.fileSizeLimit >= 0) {
            // A write past the limit then fails with EFBIG, as on a full disk, instead of
            // ending the program with SIGXFSZ.
            std::signal(SIGXFSZ, SIG_IGN);
            // The hard limit is lowered along with the soft one, so an unprivileged program cannot
            // raise it again.
            const rlimit limit{static_cast<rlim_t>(options.fileSizeLimit),
                               static_cast<rlim_t>(options.fileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        // Done in the child, which leaves the test's own environment alone. putenv keeps the
        // pointer rather than a copy, so environment must last until execv.
        for (std::string& setting : environment) {
            putenv(setting.data());
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    // The program's ends are closed here because reading would otherwise not come to an end after
    // it has gone: this process would still hold them open.
    close(in[0]);
    if (!onTerminal) {
        close(o[1]);
    }
    if (e[1] >= 0) {
        close(e[1]);
    }
    input = in[1];
    out.fd = o[0];
    err.fd = e[0];
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
}

PatchhostProcess::~PatchhostProcess() {
    // Once status is set the process has been reaped and its number may belong to another one, so
    // it must not be killed. SIGKILL cannot be ignored, and waitpid then clears away the ended
    // process.
    if (pid > 0 && !status) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    closeInput();
    if (out.fd >= 0) {
        close(out.fd);
    }
    if (err.fd >= 0) {
        close(err.fd);
    }
}

void PatchhostProcess::write(const std::string& text) {
    size_t done = 0;
    while (input >= 0 && done < text.size()) {
        ssize_t n = ::write(input, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;  // the program has gone; its exit status will say why
        }
        done += static_cast<size_t>(n);
    }
}

void PatchhostProcess::closeInput() {
    if (input >= 0) {
        close(input);
    }
    input = -1;
}

bool PatchhostProcess::readSome(Stream& stream, std::chrono::steady_clock::time_point deadline) {
    if (stream.fd < 0) {
        return false;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd watched{stream.fd, POLLIN, 0};
    // True here means only that the stream is still open, not that anything was read; the callers
    // loop and check the deadline themselves.
    if (left.count() <= 0 || poll(&watched, 1, static_cast<int>(left.count())) <= 0) {
        return true;
    }
    char chunk[4096];
    ssize_t n = read(stream.fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) {
        return true;
    }
    if (n <= 0) {  // a pseudo-terminal whose program has gone gives EIO
        close(stream.fd);
        // Later calls then return false at once and the destructor does not close it twice. Lines
        // already in the buffer can still be taken.
        stream.fd = -1;
        return false;
    }
    stream.buffer.append(chunk, static_cast<size_t>(n));
    if (onTerminal && &stream == &out) {
        shown.write(std::string_view(chunk, static_cast<size_t>(n)));
    }
    return true;
}

std::optional<std::string> PatchhostProcess::lineFrom(Stream& stream, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // One read may bring several lines or part of one: "a\nb" returns "a" and keeps "b" until
        // its line feed comes. Searching first also returns a waiting line after the deadline.
        size_t end = stream.buffer.find('\n');
        if (end != std::string::npos) {
            std::string line = stream.buffer.substr(0, end);
            stream.buffer.erase(0, end + 1);
            return line;
        }
        if (std::chrono::steady_clock::now() >= deadline || !readSome(stream, deadline)) {
            return std::nullopt;
        }
    }
}

bool PatchhostProcess::waitForScreen(const std::function<bool(const TerminalScreen&)>& until,
                                     std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The screen is tested before the first read, so a condition that already holds succeeds even
    // with a zero time-out.
    while (!until(shown)) {
        if (std::chrono::steady_clock::now() >= deadline || !readSome(out, deadline)) {
            return until(shown);
        }
        out.buffer.clear();  // the screen has it
    }
    return true;
}

std::optional<std::string> PatchhostProcess::outLine(std::chrono::milliseconds timeout) {
    return lineFrom(out, timeout);
}

std::optional<std::string> PatchhostProcess::errLine(std::chrono::milliseconds timeout) {
    return lineFrom(err, timeout);
}

void PatchhostProcess::signal(int number) {
    if (pid > 0 && !status) {
        kill(pid, number);
    }
}

int PatchhostProcess::processId() const { return pid; }

std::optional<int> PatchhostProcess::waitForExit(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!status) {
        int result = 0;
        // waitpid has no time-out, so it is asked every 5 ms without blocking, and at least once.
        // It reports an ended child only once, which is why the result is kept in status for later
        // calls.
        pid_t done = waitpid(pid, &result, WNOHANG);
        if (done == pid) {
            status = result;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return status;
}

bool exitedNormally(int status) { return WIFEXITED(status); }
// On Linux a program that exits with 3 gives status 768, and this returns 3; one ended by SIGKILL
// gives 9, and this returns -1, which no real exit status can be.
int exitStatusOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

#endif
