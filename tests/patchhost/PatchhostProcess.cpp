// Child process plumbing for the patchhost tests: fork, exec, pipes, bounded reads and waits.
#include "PatchhostProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "ShellCommand.h"
#include "TempFolder.h"

namespace {

void makePipe(int fds[2]) {
    if (pipe2(fds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
}

}  // namespace

std::string patchhostProgram() { return PATCHHOST_PROGRAM; }
std::string echoPluginFolder() { return ECHO_PLUGIN_DIR; }

// The scratch folder of this test process, removed when the process ends.
const testing_support::TempFolder& scratchRoot() {
    static const testing_support::TempFolder root("patchhost-test");
    return root;
}

std::string writeScratchFile(const std::string& name, const std::string& text) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return scratchRoot().write((info ? std::string(info->name()) : std::string("any")) + "/" + name, text);
}

std::string fetchPage(int port, const std::string& path) {
    return testing_support::runCommand(
               "curl -s --http0.9 --max-time 5 'http://127.0.0.1:" + std::to_string(port) + path + "'", 30)
        .text;
}

PatchhostProcess::PatchhostProcess(const std::vector<std::string>& arguments, Input kind)
    : PatchhostProcess(arguments, Options{kind, "", -1, {}}) {}

PatchhostProcess::PatchhostProcess(const std::vector<std::string>& arguments, const Options& options) {
    const Input kind = options.input;
    // A write to the input of a patchhost that has already ended must fail (EPIPE) and let its
    // exit status tell the test why, not end the whole test process with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    int in[2], o[2], e[2];
    if (kind == Input::terminal) {
        // in[0] the terminal's side the program reads, in[1] the side written to, as a pipe's.
        if (openpty(&in[1], &in[0], nullptr, nullptr, nullptr) != 0) {
            throw std::runtime_error("openpty failed");
        }
        termios raw{};
        tcgetattr(in[0], &raw);
        cfmakeraw(&raw);
        tcsetattr(in[0], TCSANOW, &raw);
        fcntl(in[0], F_SETFD, FD_CLOEXEC);
        fcntl(in[1], F_SETFD, FD_CLOEXEC);
    } else {
        makePipe(in);
    }
    makePipe(o);
    makePipe(e);
    std::vector<std::string> argv_strings{patchhostProgram()};
    argv_strings.insert(argv_strings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : argv_strings) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    pid = fork();
    if (pid == 0) {
        std::signal(SIGPIPE, SIG_DFL);  // an ignored signal would stay ignored across exec
        dup2(in[0], STDIN_FILENO);
        dup2(o[1], STDOUT_FILENO);
        dup2(e[1], STDERR_FILENO);
        if (!options.folder.empty() && chdir(options.folder.c_str()) != 0) {
            _exit(126);
        }
        if (options.fileSizeLimit >= 0) {
            // A write past the limit then fails with EFBIG, as on a full disk, instead of
            // ending the program with SIGXFSZ.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{static_cast<rlim_t>(options.fileSizeLimit),
                               static_cast<rlim_t>(options.fileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        for (const std::string& setting : options.environment) {
            putenv(const_cast<char*>(setting.c_str()));
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(in[0]);
    close(o[1]);
    close(e[1]);
    input = in[1];
    out.fd = o[0];
    err.fd = e[0];
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
}

PatchhostProcess::~PatchhostProcess() {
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

std::optional<std::string> PatchhostProcess::lineFrom(Stream& stream, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        size_t end = stream.buffer.find('\n');
        if (end != std::string::npos) {
            std::string line = stream.buffer.substr(0, end);
            stream.buffer.erase(0, end + 1);
            return line;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0 || stream.fd < 0) {
            return std::nullopt;
        }
        pollfd watched{stream.fd, POLLIN, 0};
        if (poll(&watched, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        char chunk[4096];
        ssize_t n = read(stream.fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            close(stream.fd);
            stream.fd = -1;
            continue;
        }
        stream.buffer.append(chunk, static_cast<size_t>(n));
    }
}

std::optional<std::string> PatchhostProcess::outLine(std::chrono::milliseconds timeout) {
    return lineFrom(out, timeout);
}

std::optional<std::string> PatchhostProcess::errLine(std::chrono::milliseconds timeout) {
    return lineFrom(err, timeout);
}

std::vector<std::string> PatchhostProcess::outLinesUntil(const std::string& marker,
                                                         std::chrono::milliseconds timeout) {
    std::vector<std::string> lines;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (auto line = outLine(std::chrono::duration_cast<std::chrono::milliseconds>(
               deadline - std::chrono::steady_clock::now()))) {
        if (*line == marker) {
            return lines;
        }
        lines.push_back(*line);
    }
    ADD_FAILURE() << "no line \"" << marker << "\" within " << timeout.count() << " ms";
    return lines;
}

void PatchhostProcess::signal(int number) {
    if (pid > 0 && !status) {
        kill(pid, number);
    }
}

std::optional<int> PatchhostProcess::waitForExit(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!status) {
        int result = 0;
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
