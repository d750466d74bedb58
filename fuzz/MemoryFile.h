// A file in memory that code under test opens by name, as it opens any file: the fuzz targets
// hand their input over this way without touching the disk. (Windows has no memory file that
// opens by name: there the corpus replays use a temporary file.)
#pragma once

#ifndef _WIN32
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#ifdef _WIN32
class MemoryFile {
public:
    MemoryFile() {
        std::random_device seed;
        name = (std::filesystem::temp_directory_path() /
                ("fuzz-input-" + std::to_string(seed()) + std::to_string(seed())))
                   .string();
        write("");
    }
    ~MemoryFile() {
        std::error_code ignored;
        std::filesystem::remove(name, ignored);
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    const std::string& path() const { return name; }

    void write(const std::string& bytes) {
        std::ofstream out(name, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            std::fprintf(stderr, "fuzz input file: writing %s failed\n", name.c_str());
            std::abort();
        }
    }

    std::string read() const {
        std::ifstream in(name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::string name;
};
#else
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
#endif
