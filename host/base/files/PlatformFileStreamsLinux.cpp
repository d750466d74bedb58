// Regular files as C streams on Linux: looked at with stat before the open, checked again on
// the descriptor.
#include "PlatformFileStreams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "FileKindsLinux.h"

namespace platform {

const char* kindOfFile(mode_t mode) {
    if (S_ISDIR(mode)) {
        return "a directory";
    }
    if (S_ISFIFO(mode)) {
        return "a FIFO";
    }
    if (S_ISCHR(mode)) {
        return "a character device";
    }
    if (S_ISBLK(mode)) {
        return "a block device";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    return "of an unknown kind";
}

std::FILE* openRegularFile(const char* name, std::string* refusal) {
    // Only a regular file has an end that every read reaches: a FIFO without a writer blocks in
    // the open, a device such as /dev/zero never ends. So a name that is anything else is looked
    // at but never opened. A name that changes between the look and the open is caught by the
    // check on the descriptor, and the open cannot block meanwhile: O_NONBLOCK makes a FIFO's
    // open return at once, and changes nothing for the regular file read afterwards.
    struct stat status {};
    const auto fail = [&](int error) -> std::FILE* {
        if (refusal != nullptr) {
            *refusal = std::strerror(error);
        }
        return nullptr;
    };
    if (stat(name, &status) != 0) {
        return fail(errno);
    }
    const auto refuse = [&](mode_t mode) -> std::FILE* {
        if (refusal != nullptr) {
            *refusal = std::string(kindOfFile(mode)) + ", not a regular file";
        }
        return nullptr;
    };
    if (!S_ISREG(status.st_mode)) {
        return refuse(status.st_mode);
    }
    const int descriptor = open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        return fail(errno);
    }
    if (fstat(descriptor, &status) != 0) {
        const int error = errno;
        close(descriptor);
        return fail(error);
    }
    if (!S_ISREG(status.st_mode)) {
        close(descriptor);
        return refuse(status.st_mode);
    }
    std::FILE* stream = fdopen(descriptor, "r");
    if (stream == nullptr) {
        const int error = errno;
        close(descriptor);
        return fail(error);
    }
    return stream;
}

long long fileSize(std::FILE* stream) {
    struct stat status {};
    if (fstat(fileno(stream), &status) != 0) {
        return -1;
    }
    return static_cast<long long>(status.st_size);
}

}  // namespace platform
