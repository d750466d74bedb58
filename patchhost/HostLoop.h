// The host's thread in patchhost: waits for console input, for work that other threads queue
// on the patch, and for the signals that stop it, all at once.
#pragma once

#include "Console.h"
#include "LineEditor.h"
#include "PlatformConsoleInput.h"

// Host thread. Runs console lines from input (none: nullptr) until "quit"; after the end of
// input it keeps delivering the patch's queued work. Returns when quit was asked or stopRequests became
// readable (a stop signal came; -1: none watched); queued work is delivered as soon as it is
// queued, whether or not input comes. A line longer than 1 MiB is refused whole. With an
// editor, input is a terminal and its keys go to the editor, which says on the terminal when
// the console's input ends and when a stop signal came.
void runHostLoop(HostedPatch& hosted, Console& console, platform::ConsoleInput* input, int stopRequests,
                 LineEditor* editor = nullptr);
