// Whole-file reading and replacing on Linux: open without blocking, fstat, mkstemp, fsync,
// rename.
#include "PlatformFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include "FileKindsLinux.h"

namespace platform {

namespace {

std::string notRegular(mode_t mode) { return std::string(kindOfFile(mode)) + ", not a regular file"; }

std::string systemReason(int error) { return std::strerror(error); }

// Closes a descriptor when it goes.
struct Descriptor {
    int fd = -1;
    explicit Descriptor(int value) : fd(value) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    // Closes now, as a write's last error may only show in the close; 0 or errno.
    int closeNow() {
        const int result = ::close(fd);
        fd = -1;
        return result == 0 ? 0 : errno;
    }
};

bool writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                errno = EIO;
            }
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The file a path leads to, through any links, so that replacing it keeps the links; the path
// itself when it names nothing yet.
std::string targetOf(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    return resolved ? std::string(resolved.get()) : path;
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A process of this number runs (or exists, a zombie included), as far as this process can
// see: only a clear "no such process" counts as gone.
bool processGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// The number of a temporary file's name "stem" + PID + "-" + N, or 0 when name is no such name.
pid_t leftoverOwner(const std::string& name, const std::string& stem) {
    if (name.compare(0, stem.size(), stem) != 0) {
        return 0;
    }
    const std::string rest = name.substr(stem.size());
    const std::size_t dash = rest.find('-');
    const auto digits = [](const std::string& text) {
        return !text.empty() && text.size() <= 10 &&
               text.find_first_not_of("0123456789") == std::string::npos;
    };
    if (dash == std::string::npos || !digits(rest.substr(0, dash)) || !digits(rest.substr(dash + 1))) {
        return 0;
    }
    const long long pid = std::stoll(rest.substr(0, dash));
    return pid > 0 && pid <= std::numeric_limits<pid_t>::max() ? static_cast<pid_t>(pid) : 0;
}

// A save ended by a kill leaves its temporary file behind (as large as the file it was to
// become), and no later save would take its name: each save removes those of its own target
// whose process is gone. Another process's that still runs stay, and so do this process's own.
void removeLeftovers(const std::string& folder, const std::string& stem) {
    struct DirectoryCloser {
        void operator()(DIR* directory) const { ::closedir(directory); }
    };
    std::unique_ptr<DIR, DirectoryCloser> entries(::opendir(folder.c_str()));
    if (!entries) {
        return;
    }
    const pid_t self = ::getpid();
    while (const dirent* entry = ::readdir(entries.get())) {
        const pid_t owner = leftoverOwner(entry->d_name, stem);
        if (owner != 0 && owner != self && processGone(owner)) {
            ::unlinkat(::dirfd(entries.get()), entry->d_name, 0);
        }
    }
}

// readRegularFile, and with privateOnly the refusal of a file every user may read.
std::string readFile(const std::string& path, std::size_t maxBytes, std::string& contents, bool privateOnly) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return systemReason(errno);
    }
    if (!S_ISREG(status.st_mode)) {
        return notRegular(status.st_mode);
    }
    // O_NONBLOCK: a name swapped for a FIFO after the look must not block the open; the check
    // on the descriptor then refuses it.
    Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.fd < 0) {
        return systemReason(errno);
    }
    if (::fstat(file.fd, &status) != 0) {
        return systemReason(errno);
    }
    if (!S_ISREG(status.st_mode)) {
        return notRegular(status.st_mode);
    }
    // Looked at on the descriptor that is read, so that no other file can take the name between.
    if (privateOnly && (status.st_mode & S_IRWXO) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
        return std::string("other users of this machine have access to it (mode ") + mode +
               "): chmod o-rwx " + path;
    }
    std::string tooLarge = "it holds more than " + std::to_string(maxBytes) + " bytes";
    if (static_cast<unsigned long long>(status.st_size) > maxBytes) {
        return tooLarge;
    }
    contents.clear();
    contents.reserve(static_cast<std::size_t>(status.st_size));
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(file.fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return systemReason(errno);
        }
        if (n == 0) {
            return "";
        }
        if (contents.size() + static_cast<std::size_t>(n) > maxBytes) {
            contents.clear();
            return tooLarge;
        }
        contents.append(chunk, static_cast<std::size_t>(n));
    }
}

}  // namespace

std::string readRegularFile(const std::string& path, std::size_t maxBytes, std::string& contents) {
    return readFile(path, maxBytes, contents, false);
}

std::string readPrivateFile(const std::string& path, std::size_t maxBytes, std::string& contents) {
    return readFile(path, maxBytes, contents, true);
}

std::string replaceFile(const std::string& path, const std::string& bytes) {
    const std::string target = targetOf(path);
    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        return notRegular(existing.st_mode);
    }
    const std::string folder = folderOf(target);
    // A new name beside the target (a rename works within one file system only). Made with the
    // permissions a new file gets under the umask; an existing file's are copied onto it.
    const std::string leftoverStem = "." + target.substr(target.rfind('/') + 1) + ".new-";
    removeLeftovers(folder, leftoverStem);
    const std::string stem = folder + "/" + leftoverStem + std::to_string(::getpid()) + "-";
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = stem + std::to_string(attempt);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && errno != EEXIST) {
            break;
        }
    }
    Descriptor file(fd);
    if (file.fd < 0) {
        return systemReason(errno);
    }
    const auto fail = [&](int error) {
        ::unlink(temporary.c_str());
        return systemReason(error);
    };
    if (exists && ::fchmod(file.fd, existing.st_mode & 07777) != 0) {
        return fail(errno);
    }
    if (!writeAll(file.fd, bytes) || ::fsync(file.fd) != 0) {
        return fail(errno);
    }
    if (const int error = file.closeNow(); error != 0) {
        return fail(error);
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        return fail(errno);
    }
    // The rename itself reaches the disk with the folder.
    Descriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.fd < 0 || ::fsync(directory.fd) != 0) {
        return "the file was replaced, but its folder could not be synced: " + systemReason(errno);
    }
    return "";
}

std::string currentFolder() {
    std::unique_ptr<char, decltype(&std::free)> folder(::getcwd(nullptr, 0), &std::free);
    return folder ? std::string(folder.get()) : std::string();
}

std::string changeFolder(const std::string& folder) {
    return ::chdir(folder.c_str()) == 0 ? "" : systemReason(errno);
}

}  // namespace platform
