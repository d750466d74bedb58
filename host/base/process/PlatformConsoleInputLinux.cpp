// Standard input on Linux: its own descriptor, read directly.
#include "PlatformConsoleInput.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

struct ConsoleInput::Reader {};

ConsoleInput::ConsoleInput() = default;

ConsoleInput::~ConsoleInput() {
    if (openedTerminal) {
        std::fclose(openedTerminal);
    }
}

int ConsoleInput::descriptor() const { return STDIN_FILENO; }

long ConsoleInput::read(char* buffer, std::size_t size) {
    const ssize_t got = ::read(STDIN_FILENO, buffer, size);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
        return kNothingYet;
    }
    return static_cast<long>(got);
}

bool ConsoleInput::isTerminal() const { return isatty(STDIN_FILENO) != 0; }

std::FILE* ConsoleInput::terminalOutput() {
    if (!isTerminal()) {
        return nullptr;
    }
    if (isatty(STDERR_FILENO)) {
        return stderr;
    }
    if (!openedTerminal) {
        const char* name = ttyname(STDIN_FILENO);
        const int fd = name ? ::open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC) : -1;
        openedTerminal = fd >= 0 ? fdopen(fd, "w") : nullptr;
        if (fd >= 0 && !openedTerminal) {
            ::close(fd);
        }
    }
    return openedTerminal;
}

}  // namespace platform
