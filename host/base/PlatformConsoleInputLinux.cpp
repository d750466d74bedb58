// Standard input on Linux: its own descriptor, read directly.
#include "PlatformConsoleInput.h"

#include <unistd.h>

#include <cerrno>

namespace platform {

// Empty because nothing is kept between reads: bytes stay in the kernel until read() takes them.
struct ConsoleInput::Reader {};

ConsoleInput::ConsoleInput() = default;
ConsoleInput::~ConsoleInput() = default;

int ConsoleInput::descriptor() const { return STDIN_FILENO; }

long ConsoleInput::read(char* buffer, std::size_t size) {
    const ssize_t got = ::read(STDIN_FILENO, buffer, size);
    // A signal or an empty non-blocking input is neither the end nor a failure.
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
        return kNothingYet;
    }
    // Bytes read, 0 at the end of input, -1 on other errors.
    return static_cast<long>(got);
}

bool ConsoleInput::isTerminal() const { return isatty(STDIN_FILENO) != 0; }

}  // namespace platform
