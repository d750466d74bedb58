// The standard descriptors, reopened on /dev/null when a program starts without them.
#include "PlatformStandardStreams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

bool openClosedStandardStreams() {
    for (int standard = STDIN_FILENO; standard <= STDERR_FILENO; ++standard) {
        if (::fcntl(standard, F_GETFD) >= 0 || errno != EBADF) {
            continue;
        }
        // The lowest free descriptor is the closed one, as every lower one is open.
        const int opened = ::open("/dev/null", standard == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened < 0) {
            return false;
        }
        if (opened != standard) {
            ::dup2(opened, standard);
            ::close(opened);
        }
    }
    return true;
}

}  // namespace platform
