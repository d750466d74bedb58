// strace's summary of one stretch of a server's life.
#include "SyscallCount.h"

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "ServerProcess.h"

namespace server_bench {

namespace {

using namespace std::chrono_literals;

bool fileHas(const std::string& path, const std::string& text) {
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str().find(text) != std::string::npos;
}

// The table of `strace -c`: "% time seconds usecs/call calls [errors] syscall" rows and a
// "total" row; the errors column is blank where there were none.
SyscallCount parse(const std::string& path) {
    SyscallCount count;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::vector<std::string> words;
        for (std::string w; fields >> w;) {
            words.push_back(w);
        }
        if (words.size() < 5 || words[0] == "%" || words[0].front() == '-') {
            continue;
        }
        const long calls = std::stol(words[3]);
        if (words.back() == "total") {
            count.calls = calls;
        } else {
            count.byCall.emplace_back(words.back(), calls);
        }
    }
    std::sort(count.byCall.begin(), count.byCall.end(),
              [](const auto& a, const auto& b) { return a.second > b.second; });
    return count;
}

}  // namespace

std::optional<SyscallCount> countSyscalls(const std::string& strace, pid_t pid, const std::string& dir,
                                          const std::function<void()>& work) {
    const std::string table = dir + "/strace-" + std::to_string(pid) + ".txt";
    const std::string log = dir + "/strace-" + std::to_string(pid) + ".log";
    ServerProcess tracer({strace, "-f", "-c", "-o", table, "-p", std::to_string(pid)}, {}, log);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!fileHas(log, "attached")) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(10ms);
    }
    std::this_thread::sleep_for(300ms);  // every thread of the process attached
    work();
    tracer.stop(SIGINT);  // strace writes its table when interrupted
    return parse(table);
}

}  // namespace server_bench
