// A server under test in a process of its own, pinned to cores, stopped by SIGTERM.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace server_bench {

class ServerProcess {
public:
    // Runs argv[0] with argv, pinned to cores, standard input from /dev/null and both outputs
    // to logPath. Throws std::runtime_error when the process cannot be made.
    ServerProcess(const std::vector<std::string>& argv, const std::vector<int>& cores,
                  const std::string& logPath);
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;
    ~ServerProcess();

    pid_t pid() const { return child; }
    // SIGTERM, then SIGKILL when it has not ended within five seconds. Waits for its end.
    void stop();
    // Sends signal (SIGINT, say) and waits for the end, bounded as stop() is.
    void stop(int signal);
    // Waits for the process to end by itself, looking every few microseconds; false when it
    // has not ended within limit.
    bool waitForExit(std::chrono::milliseconds limit);

private:
    pid_t child = -1;
};

// The cores this process may run on, in order.
std::vector<int> allowedCores();
// "1-2", "3,5", for printing.
std::string coreList(const std::vector<int>& cores);

}  // namespace server_bench
