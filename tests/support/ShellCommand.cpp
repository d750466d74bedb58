#include "ShellCommand.h"

#include <sys/wait.h>

#include <cstdio>

namespace testing_support {

CommandOutput runCommand(const std::string& command, int seconds, bool withErrors) {
    CommandOutput out;
    const std::string bounded =
        "timeout " + std::to_string(seconds) + " " + command + (withErrors ? " 2>&1" : " 2>/dev/null");
    FILE* pipe = ::popen(bounded.c_str(), "r");
    if (pipe == nullptr) {
        return out;
    }
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        out.text.append(buffer, n);
    }
    const int status = ::pclose(pipe);
    out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

bool haveProgram(const std::string& program) {
    return runCommand("sh -c 'command -v " + program + "'", 10).status == 0;
}

}  // namespace testing_support
