// SIGINT and SIGTERM for patchhost: the first asks the host's thread to stop cleanly, and if
// the clean stop has not ended 3 s later the program ends at once with status 1; a second
// signal ends it at once. A patch whose engine never returns can so always be stopped.
#pragma once

#include <optional>
#include <thread>

#include "PlatformStopSignals.h"
#include "PlatformWakeSignal.h"

class StopSignals {
public:
    // How long the clean stop may take after the first signal.
    static constexpr int kGraceMilliseconds = 3000;

    // Takes the signals from every thread and watches them on a thread of its own. Construct
    // it first in main, before any other thread exists, so that no other thread takes them.
    StopSignals();
    // The clean stop is over: the watch ends, and a stop signal no longer ends the program early.
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Becomes readable once the first stop signal came and stays so; the host loop polls it.
    // -1 when the system refused what the watch needs: the signals then end the program the
    // ordinary way.
    int stopRequests() const { return requests; }

private:
    // The signal thread: waits for the signals and, after the first, for the grace time.
    void watch();

    platform::WakeSignal stopEvent;  // raised on the first signal
    platform::WakeSignal finished;   // raised by the destructor
    std::optional<platform::StopSignalDescriptor> signals;
    std::thread watcher;
    int requests = -1;
};
