// SIGINT and SIGTERM taken away from every thread and delivered on one descriptor instead.
#pragma once

namespace platform {

class StopSignalDescriptor {
public:
    // Blocks both signals for the calling thread and every thread it starts afterwards, so
    // construct it before any other thread exists. Close-on-exec and non-blocking. When the
    // system refuses, descriptor() is -1 and the signals are left as they were: they end the
    // program the ordinary way.
    StopSignalDescriptor();
    StopSignalDescriptor(const StopSignalDescriptor&) = delete;
    StopSignalDescriptor& operator=(const StopSignalDescriptor&) = delete;
    // Closes the descriptor; the signals stay blocked.
    ~StopSignalDescriptor();

    // Readable while a signal waits to be taken.
    int descriptor() const { return fd; }
    // Takes one waiting signal; false when none was waiting.
    bool take();

private:
    int fd;
};

}  // namespace platform
