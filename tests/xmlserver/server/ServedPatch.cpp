// The patch around one XServer2 that the server tests share.
#include "ServedPatch.h"
#include "SettingsForTests.h"

#ifdef _WIN32
#include <windows.h>

#include <tlhelp32.h>  // after windows.h, whose types it uses
#else
#include <dirent.h>
#endif

#include <memory>
#include <thread>

namespace server_test {

namespace {

#ifndef _WIN32
int countEntries(const char* folder) {
    DIR* dir = opendir(folder);
    if (dir == nullptr) {
        return -1;
    }
    int count = 0;
    while (dirent* entry = readdir(dir)) {
        // Skips the "." and ".." that readdir reports with the real entries.
        if (entry->d_name[0] != '.') {
            ++count;
        }
    }
    closedir(dir);
    // The loop also saw the descriptor that opendir holds: with 0, 1 and 2 open it counts 4, and 3
    // is returned.
    return count - (std::string(folder) == "/proc/self/fd" ? 1 : 0);  // the DIR's own
}
#endif

std::vector<int> driverTypes() {
    // Twelve integers (2 + 10), of which output 1 is then turned into the string that feeds
    // templateText.
    std::vector<int> types(Driver::kFirstInt + Driver::kIntCount, JIntegerData::id);
    types[Driver::kTemplate] = JStringData::id;
    return types;
}

std::vector<int> probeTypes() {
    std::vector<int> types;
    types.reserve(ServedPatch::kProbedOutputs);
    for (int n = 0; n < ServedPatch::kProbedOutputs; ++n) {
        // The kinds repeat as integer, real, string, so output n carries value n / 3 of its kind:
        // output 3 is the integer i1, output 8 the string s2.
        types.push_back(n % 3 == 0 ? JIntegerData::id : n % 3 == 1 ? JRealData::id : JStringData::id);
    }
    return types;
}

}  // namespace

ServedPatch::ServedPatch(bool debug) {
    // A sanitizer starts a helper thread of its own at the first thread made; made here, it
    // does not count against a test's thread counts.
    static const bool warmedUp = [] {
        std::thread([] {}).join();
        return true;
    }();
    (void)warmedUp;
    patch.bindHostThread();
    auto made = std::make_unique<XServer2>();
    port = testing_support::freePort();
    // The settings go in before the move, since made is empty once the patch has taken the module;
    // from then on the module is reached through server.
    SettingsForTests::set(made->port, port);
    SettingsForTests::set(made->debug, debug);
    server = static_cast<XServer2*>(patch.addModule("server", std::move(made)));
    driver = static_cast<testing_support::SourceModule*>(
        patch.addModule("driver", std::make_unique<testing_support::SourceModule>(driverTypes())));
    probe = static_cast<testing_support::ProbeModule*>(
        patch.addModule("probe", std::make_unique<testing_support::ProbeModule>(probeTypes())));
    patch.connect(driver, Driver::kReadInput, server, 0);
    patch.connect(driver, Driver::kTemplate, server, 1);
    for (int i = 0; i < Driver::kIntCount; ++i) {
        patch.connect(driver, Driver::kFirstInt + i, server, 2 + i);
    }
    for (int n = 0; n < kProbedOutputs; ++n) {
        // The number is the same on both sides, so an arrival such as "3=5" names the server's own
        // output 3.
        patch.connect(server, n, probe, n);
    }
}

// The patch removes the modules; the server's destructor stops it first.
ServedPatch::~ServedPatch() = default;

bool ServedPatch::start() {
    setReadInput(1);
    return waitListening();
}

bool ServedPatch::waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    return testing_support::waitUntil(condition, timeout, &patch);
}

std::vector<std::string> ServedPatch::announcements() {
    patch.deliverPending();
    return probe->arrivalTexts();
}

#ifdef _WIN32
int threadCount() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return -1;
    }
    int count = 0;
    THREADENTRY32 entry{};
    // Thread32First fails unless dwSize is set beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        // The snapshot holds the threads of the whole system, so those of other processes are
        // passed over.
        count += entry.th32OwnerProcessID == GetCurrentProcessId() ? 1 : 0;
    }
    CloseHandle(snapshot);
    return count;
}
int descriptorCount() {
    DWORD handles = 0;
    // Handles stand for more kinds of object than files and sockets, so the number is useful only
    // against another count taken the same way.
    return GetProcessHandleCount(GetCurrentProcess(), &handles) ? static_cast<int>(handles) : -1;
}
#else
int threadCount() { return countEntries("/proc/self/task"); }
int descriptorCount() { return countEntries("/proc/self/fd"); }
#endif

}  // namespace server_test
