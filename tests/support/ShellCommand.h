// Running a client program (curl, python3, chromium) the way a user would, through the shell
// (Linux's /bin/sh, also for a Windows test program under Wine),
// bounded by timeout(1), with its output captured.
#pragma once

#include <string>

namespace testing_support {

struct CommandOutput {
    int status = -1;  // the exit status; -1 when it could not run or was killed by a signal
    std::string text;
};

// Runs command under timeout(1) of seconds; text is its standard output, and its standard
// error too when withErrors.
CommandOutput runCommand(const std::string& command, int seconds, bool withErrors = false);
// Whether program is on the PATH.
bool haveProgram(const std::string& program);
#ifdef _WIN32
// One argument of a Windows command line, quoted so that the C library splits it out again.
std::string windowsArgument(const std::string& argument);
#endif

// A path of this program's as the shell's programs name it: the path itself on Linux; under
// Wine, the Linux path of a Windows one (C:\users\... is somewhere in the Wine prefix).
std::string shellPath(const std::string& path);

}  // namespace testing_support
