// What the program asks of the system about itself: where it is, and how to end at once.
#pragma once

#include <string>

namespace platform {

// The full path of the running program, or "" when the system does not say.
std::string executablePath();

// Writing to a pipe or socket whose reader has gone fails with an error instead of ending the
// program (no SIGPIPE; Windows has none).
void ignoreBrokenPipes();

// Standard output and error carry the bytes as written: Windows' text mode would put a carriage
// return before each line feed. The program's output is so the same on both.
void writeStandardStreamsAsBytes();

// Ends the program at once with status, running no destructor and no exit handler. lastWords
// goes to standard error first, unless it would have to wait more than about 100 ms for room
// (standard error a pipe that nobody empties).
[[noreturn]] void exitNow(const std::string& lastWords, int status);

}  // namespace platform
