// The program itself on Linux: /proc/self/exe, SIGPIPE ignored, _exit.
#include "PlatformProcess.h"

#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <system_error>

namespace platform {

std::string executablePath() {
    std::error_code error;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : self.string();
}

void ignoreBrokenPipes() { std::signal(SIGPIPE, SIG_IGN); }

void writeStandardStreamsAsBytes() {}

void exitNow(const std::string& lastWords, int status) {
    pollfd room{STDERR_FILENO, POLLOUT, 0};
    if (poll(&room, 1, 100) > 0 && (room.revents & POLLOUT)) {
        [[maybe_unused]] const ssize_t ignored = write(STDERR_FILENO, lastWords.data(), lastWords.size());
    }
    _exit(status);
}

}  // namespace platform
