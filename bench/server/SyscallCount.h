// System calls made by a running process while some work is done, counted by strace.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace server_bench {

struct SyscallCount {
    long calls = 0;
    std::vector<std::pair<std::string, long>> byCall;  // most frequent first
};

// Attaches `strace -f -c` to every thread of pid, runs work, detaches. Files go to dir. Nothing
// when strace could not attach.
std::optional<SyscallCount> countSyscalls(const std::string& strace, pid_t pid, const std::string& dir,
                                          const std::function<void()>& work);

}  // namespace server_bench
