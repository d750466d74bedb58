// Waiting on several of the host's descriptors at once: the patch's wake descriptor, the stop
// requests, the console's input. On Linux they are file descriptors, on Windows handles of
// waitable objects (events) given as ints.
#pragma once

namespace platform {

// Waits until at least one of the count descriptors is ready (readable, at its end or failed)
// or timeoutMs passes (negative: no limit); an interrupted wait is taken up again. ready[i]
// tells which are. Returns the number ready, 0 on time-out, -1 on failure.
int waitForAny(const int* descriptors, bool* ready, int count, int timeoutMs);

}  // namespace platform
