// The host's thread in patchhost: waits for console input, for work that other threads queue
// on the patch, and for the signals that stop it, all at once.
#pragma once

#include "Console.h"

// Blocks SIGINT and SIGTERM for the calling thread and every thread started after it, and
// returns a descriptor on which they arrive instead; -1, with the signals left as they were,
// when the system refuses. Call it first in main, before any thread exists, so that no other
// thread takes the signal.
int takeStopSignals();

// Host thread. Runs console lines from input until "quit"; after the end of input it keeps
// delivering the patch's queued work. Returns when quit was asked or a stop signal came;
// queued work is delivered as soon as it is queued, whether or not input comes.
void runHostLoop(HostedPatch& hosted, Console& console, int input, int stopSignals);
