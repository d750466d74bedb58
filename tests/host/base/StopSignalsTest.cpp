// The stop requests on Windows: each console control event that asks the program to stop
// (Ctrl-C, Ctrl-Break, the console closed, logging off, shutting down) waits on the
// descriptor until taken, one take per event; other events are left to Windows. (Wine has no
// console to send these from, so the handler's part is driven directly; Ctrl-C from Wine's
// SIGINT is tested through patchhost.exe in tests/examples.)
#include <gtest/gtest.h>

#include "PlatformStopSignals.h"
#include "PlatformWaiting.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

#ifdef _WIN32
bool waiting(const platform::StopSignalDescriptor& stops) {
    const int descriptor = stops.descriptor();
    bool ready = false;
    return platform::waitForAny(&descriptor, &ready, 1, 0) > 0 && ready;
}
#endif

TEST(StopSignals, EachStopEventOfTheConsoleWaitsUntilTaken) {
#ifndef _WIN32
    GTEST_SKIP() << "Windows only: Linux's stop signals are tested through patchhost (StopTest)";
#else
    platform::StopSignalDescriptor stops;
    ASSERT_GE(stops.descriptor(), 0);
    EXPECT_FALSE(waiting(stops));
    EXPECT_FALSE(stops.take());
    const struct {
        const char* name;
        DWORD event;
    } events[] = {{"Ctrl-C", CTRL_C_EVENT},
                  {"Ctrl-Break", CTRL_BREAK_EVENT},
                  {"console closed", CTRL_CLOSE_EVENT},
                  {"logoff", CTRL_LOGOFF_EVENT},
                  {"shutdown", CTRL_SHUTDOWN_EVENT}};
    for (const auto& e : events) {
        SCOPED_TRACE(e.name);
        EXPECT_TRUE(platform::StopSignalDescriptor::deliver(e.event));
        EXPECT_TRUE(waiting(stops));
        EXPECT_TRUE(stops.take());
        EXPECT_FALSE(waiting(stops));
        EXPECT_FALSE(stops.take());
    }
    // Two at once are two stops (the second ends the program at once in patchhost).
    EXPECT_TRUE(platform::StopSignalDescriptor::deliver(CTRL_C_EVENT));
    EXPECT_TRUE(platform::StopSignalDescriptor::deliver(CTRL_BREAK_EVENT));
    EXPECT_TRUE(stops.take());
    EXPECT_TRUE(waiting(stops));
    EXPECT_TRUE(stops.take());
    EXPECT_FALSE(waiting(stops));
    // An event that is no stop is not taken: Windows' own handling follows.
    EXPECT_FALSE(platform::StopSignalDescriptor::deliver(7));
    EXPECT_FALSE(waiting(stops));
#endif
}

}  // namespace
