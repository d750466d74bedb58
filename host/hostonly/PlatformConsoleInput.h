// The program's standard input as the host's thread reads it: a descriptor to wait on beside
// the others (PlatformWaiting.h), and reads that never block once it is ready.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>

namespace platform {

class ConsoleInput {
public:
    // Nothing to read after all (an interrupted or spurious wake-up): wait again.
    static constexpr long kNothingYet = -2;

    // On Windows a thread of its own reads the input; it is left to end with the program.
    ConsoleInput();
    ConsoleInput(const ConsoleInput&) = delete;
    ConsoleInput& operator=(const ConsoleInput&) = delete;
    ~ConsoleInput();

    // Ready while read() has something to give (bytes, the end, or a failure).
    int descriptor() const;
    // Up to size bytes: the count, 0 at the end of the input, -1 on failure, or kNothingYet.
    // A Windows console's line ends (carriage return and line feed) come as a line feed.
    long read(char* buffer, std::size_t size);
    // Whether a person types the input (a terminal or a console).
    bool isTerminal() const;
    // Where that person sees what is written for them alone (a banner, a prompt, the line being
    // edited): standard error when it is a terminal, else the terminal the input is typed at,
    // opened for writing (so that "2> file" keeps those out of the file); null when the input
    // is no terminal or its terminal cannot be opened. Valid while this object lives.
    std::FILE* terminalOutput();

private:
    struct Reader;
    std::shared_ptr<Reader> reader;       // Windows only
    std::FILE* openedTerminal = nullptr;  // closed by the destructor
};

}  // namespace platform
