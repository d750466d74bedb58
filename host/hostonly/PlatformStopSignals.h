// The requests to stop the program, delivered on one descriptor: on Linux SIGINT and SIGTERM,
// taken away from every thread; on Windows the console's control events (Ctrl-C, Ctrl-Break,
// the console closed, logging off, shutting down).
#pragma once

namespace platform {

class StopSignalDescriptor {
public:
    // Linux: blocks both signals for the calling thread and every thread it starts afterwards,
    // so construct it before any other thread exists. Close-on-exec and non-blocking. Windows:
    // installs the console control handler (one descriptor per program). When the system
    // refuses, descriptor() is -1 and the signals are left as they were: they end the program
    // the ordinary way.
    StopSignalDescriptor();
    StopSignalDescriptor(const StopSignalDescriptor&) = delete;
    StopSignalDescriptor& operator=(const StopSignalDescriptor&) = delete;
    // Closes the descriptor; the signals stay blocked.
    ~StopSignalDescriptor();

    // Readable while a signal waits to be taken.
    int descriptor() const { return fd; }
    // Takes one waiting signal; false when none was waiting.
    bool take();

#ifdef _WIN32
    // What the console control handler does with a control event, without the wait that keeps
    // Windows from ending the program at once after a close, logoff or shutdown event: true
    // when the event asks the program to stop (and is then waiting to be taken).
    static bool deliver(unsigned long controlEvent);
#endif

private:
    int fd;
};

}  // namespace platform
