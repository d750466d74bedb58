// A file in memory that code under test opens by name, as it opens any file: the fuzz targets
// hand their input over this way without touching the disk.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

class MemoryFile {
public:
    MemoryFile() : fd(memfd_create("fuzz-input", 0)), name("/proc/self/fd/" + std::to_string(fd)) {
        if (fd < 0) {
            fail("memfd_create");
        }
    }
    ~MemoryFile() { close(fd); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    // The name that opens it; each open has a position of its own.
    const std::string& path() const { return name; }

    void write(const std::string& bytes) {
        if (ftruncate(fd, 0) != 0) {
            fail("ftruncate");
        }
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
            if (n <= 0) {
                fail("pwrite");
            }
            done += static_cast<std::size_t>(n);
        }
    }

    std::string read() const {
        std::string bytes;
        char block[4096];
        for (off_t at = 0;;) {
            const ssize_t n = pread(fd, block, sizeof block, at);
            if (n < 0) {
                fail("pread");
            }
            if (n == 0) {
                return bytes;
            }
            bytes.append(block, static_cast<std::size_t>(n));
            at += n;
        }
    }

private:
    [[noreturn]] static void fail(const char* call) {
        std::fprintf(stderr, "fuzz input file: %s failed\n", call);
        std::abort();
    }

    int fd;
    std::string name;
};
