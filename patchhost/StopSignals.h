// SIGINT and SIGTERM for patchhost: the first asks the host's thread to stop cleanly, and if
// the clean stop has not ended 3 s later the program ends at once with status 1; a second
// signal ends it at once. A patch whose engine never returns can so always be stopped.
#pragma once

#include <thread>

class StopSignals {
public:
    // How long the clean stop may take after the first signal.
    static constexpr int kGraceMilliseconds = 3000;

    // Blocks SIGINT and SIGTERM for the calling thread and every thread started after it and
    // takes them on a thread of its own. Construct it first in main, before any other thread
    // exists, so that no other thread takes the signals. When the system refuses, the signals
    // are left as they were and end the program the ordinary way.
    StopSignals();
    // The clean stop is over: the watch ends (a stop signal no longer ends the program early).
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Becomes readable once the first stop signal came and stays so; the host loop polls it.
    // -1 when the signals are not taken here.
    int stopRequests() const { return stopEvent; }

private:
    // The signal thread: waits for the signals and, after the first, for the grace time.
    void watch();

    int signals = -1;     // signalfd of SIGINT and SIGTERM
    int stopEvent = -1;   // eventfd, set on the first signal
    int finished = -1;    // eventfd, set by the destructor
    std::thread watcher;
};
