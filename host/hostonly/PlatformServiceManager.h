// The service manager's notification socket: a program run as a service says through it that it
// is ready or stopping, one datagram of "NAME=value" lines each time.
#pragma once

#include <string>

namespace platform {

class ServiceManagerSocket {
public:
    // Takes the socket that the environment's NOTIFY_SOCKET names (a path, or "@" and an
    // abstract name). Not connected() when the variable is unset or empty: the program was not
    // started by a service manager that listens. problem() says why a name that is set cannot
    // be used.
    ServiceManagerSocket();
    ServiceManagerSocket(const ServiceManagerSocket&) = delete;
    ServiceManagerSocket& operator=(const ServiceManagerSocket&) = delete;
    ~ServiceManagerSocket();

    bool connected() const { return fd >= 0; }
    const std::string& problem() const { return why; }
    // Any thread. Sends state as one datagram without waiting; false (and problem() set) when it
    // could not be sent.
    bool send(const std::string& state);

private:
    int fd = -1;
    std::string why;
};

}  // namespace platform
