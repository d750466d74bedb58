// Server processes of the benchmark.
#include "ServerProcess.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace server_bench {

namespace {

// One stop can spend this twice, once after the signal and once after SIGKILL, so it may take
// about ten seconds.
constexpr auto kStopWait = std::chrono::seconds(5);

// Polls with WNOHANG because waitpid has no time limit of its own. Success also reaps the child,
// so no zombie is left.
bool waitForEnd(pid_t pid, std::chrono::steady_clock::duration limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        // An error such as ECHILD means there is no child left to wait for and counts as ended;
        // EINTR only leads to another look.
        if (done == pid || (done < 0 && errno != EINTR)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

}  // namespace

ServerProcess::ServerProcess(const std::vector<std::string>& argv, const std::vector<int>& cores,
                             const std::string& logPath) {
    // Built before the fork, because allocating memory in the child is not async-signal-safe. The
    // pointers borrow from argv, which outlives the exec.
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int core : cores) {
        CPU_SET(core, &set);
    }

    // Only a failed fork throws. When exec fails the constructor still returns normally, and the
    // child ends with status 127.
    child = ::fork();
    if (child < 0) {
        throw std::runtime_error("fork failed for " + argv[0]);
    }
    if (child == 0) {
        // Only async-signal-safe calls from here to exec. A bench that dies takes its servers
        // with it.
        (void)prctl(PR_SET_PDEATHSIG, SIGTERM);
        // With no cores given the child keeps the affinity it inherits.
        if (!cores.empty()) {
            (void)sched_setaffinity(0, sizeof set, &set);
        }
        const int in = ::open("/dev/null", O_RDONLY);
        const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in >= 0) {
            ::dup2(in, 0);
        }
        if (log >= 0) {
            ::dup2(log, 1);
            ::dup2(log, 2);
        }
        ::execv(args[0], args.data());
        ::_exit(127);
    }
}

ServerProcess::~ServerProcess() { stop(); }

void ServerProcess::stop() { stop(SIGTERM); }

void ServerProcess::stop(int signal) {
    // Makes a second stop harmless, as when the destructor follows an explicit one. The test also
    // matters because kill with pid -1 would signal every process the caller may signal.
    if (child <= 0) {
        return;
    }
    ::kill(child, signal);
    if (!waitForEnd(child, kStopWait)) {
        ::kill(child, SIGKILL);
        waitForEnd(child, kStopWait);
    }
    child = -1;
}

bool ServerProcess::waitForExit(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (child > 0 && std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child || (done < 0 && errno != EINTR)) {
            // Once reaped, the pid may be given to another process, so it is forgotten before a
            // later stop() could signal it.
            child = -1;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
    // True when the child was already collected. After false the child is still owned, and the
    // destructor stops it.
    return child <= 0;
}

std::vector<int> allowedCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cores;
    // Failure gives an empty list, which the constructor takes as no pinning and coreList prints
    // as "any".
    if (sched_getaffinity(0, sizeof set, &set) != 0) {
        return cores;
    }
    for (int c = 0; c < CPU_SETSIZE; ++c) {
        if (CPU_ISSET(c, &set)) {
            cores.push_back(c);
        }
    }
    return cores;
}

std::string coreList(const std::vector<int>& cores) {
    std::string text;
    for (size_t i = 0; i < cores.size();) {
        size_t j = i;
        // Stretches the run while the next core is one higher: 1,2,3,5 gives "1-3", then ",5".
        // Only ascending neighbours join, so 2,1 stays "2,1".
        while (j + 1 < cores.size() && cores[j + 1] == cores[j] + 1) {
            ++j;
        }
        if (!text.empty()) {
            text += ",";
        }
        text += std::to_string(cores[i]);
        if (j > i) {
            text += "-" + std::to_string(cores[j]);
        }
        i = j + 1;
    }
    return text.empty() ? "any" : text;
}

}  // namespace server_bench
