// A bound listener that its own thread stopped: it keeps its port and refuses clients, and the
// same thread's next listener on that port and address takes it over instead of binding anew
// (private to base).
//
// Why: a server that serves one client at a time stops listening for every client, and binding
// a new socket each time costs the kernel a walk over every connection still bound to the port.
//
// The kept descriptor is freed when the closed socket object holding it goes (the last copy),
// when another thread closes that object (a stop), or when the thread asks for a listener on
// another port or address.
#pragma once

#include <memory>
#include <mutex>
#include <string>

class ParkedListener {
public:
    ParkedListener(int descriptor, unsigned short port, std::string address);
    ParkedListener(const ParkedListener&) = delete;
    ParkedListener& operator=(const ParkedListener&) = delete;
    ~ParkedListener();

    // Stops descriptor listening (clients are refused from now on), keeps it bound and offers
    // it to this thread's next listener. The holder keeps the result alive for as long as the
    // descriptor may be taken over.
    static std::shared_ptr<ParkedListener> park(int descriptor, unsigned short port, std::string address);
    // The descriptor this thread parked for port and address, now owned by the caller; -1 when
    // there is none. A parked descriptor for another port or address is freed.
    static int takeOver(unsigned short port, const std::string& address);

    // Any thread: frees the descriptor unless it has been taken over.
    void free();

private:
    int take();

    std::mutex lock;
    int fd;
    const unsigned short port;
    const std::string address;
};
