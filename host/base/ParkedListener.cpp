// Listeners kept bound between two clients, one per thread.
#include "ParkedListener.h"

#include <sys/socket.h>
#include <unistd.h>

#include <utility>

namespace {

// The listener this thread parked last. Weak: the closed socket object owns it.
thread_local std::weak_ptr<ParkedListener> parkedByThisThread;

}  // namespace

ParkedListener::ParkedListener(int descriptor, unsigned short portNumber, std::string bindAddress)
    : fd(descriptor), port(portNumber), address(std::move(bindAddress)) {}

ParkedListener::~ParkedListener() { free(); }

std::shared_ptr<ParkedListener> ParkedListener::park(int descriptor, unsigned short port,
                                                     std::string address) {
    // On Linux a shut-down listener drops its queue and stops listening but stays bound: the
    // next listen() on it needs no new bind. A socket that never listened fails here and is
    // kept all the same.
    (void)::shutdown(descriptor, SHUT_RD);
    auto parked = std::make_shared<ParkedListener>(descriptor, port, std::move(address));
    if (auto previous = parkedByThisThread.lock()) {
        previous->free();
    }
    parkedByThisThread = parked;
    return parked;
}

int ParkedListener::takeOver(unsigned short port, const std::string& address) {
    std::shared_ptr<ParkedListener> parked = parkedByThisThread.lock();
    parkedByThisThread.reset();
    if (!parked) {
        return -1;
    }
    if (parked->port != port || parked->address != address) {
        parked->free();
        return -1;
    }
    return parked->take();
}

void ParkedListener::free() {
    std::lock_guard<std::mutex> guard(lock);
    if (fd >= 0) {
        ::close(fd);
    }
    fd = -1;
}

int ParkedListener::take() {
    std::lock_guard<std::mutex> guard(lock);
    return std::exchange(fd, -1);
}
