// TCP sockets, the part every platform shares: socket objects and streams sharing one handle,
// the bind address, the listen reports. Each platform's side (JSocketLinux.cpp,
// JSocketWindows.cpp) makes, binds, listens and accepts.
#include "JSocket.h"

#include <array>
#include <functional>
#include <mutex>
#include <new>
#include <string>
#include <utility>

#include "JException.h"
#include "JListenReports.h"
#include "JSocketHandle.h"
#include "JSocketShared.h"
#include "JThreadBody.h"

namespace {

constexpr const char* kDefaultBindAddress = "127.0.0.1";

std::mutex& bindAddressLock() {
    static std::mutex lock;
    return lock;
}
std::string& bindAddressSetting() {
    static std::string address = kDefaultBindAddress;
    return address;
}

std::mutex& observerLock() {
    static std::mutex lock;
    return lock;
}
std::shared_ptr<const JListenObserver>& observerSetting() {
    static std::shared_ptr<const JListenObserver> observer;
    return observer;
}

// Whether this thread's listening has been reported since its start or its last failure.
thread_local bool listeningReported = false;

}  // namespace

namespace socket_shared {

std::mutex& guardFor(const void* object) {
    constexpr size_t kGuardCount = 64;
    static std::array<std::mutex, kGuardCount> guards;
    return guards[std::hash<const void*>{}(object) % kGuardCount];
}

std::shared_ptr<JSocketHandle> handleOf(const void* object, const std::shared_ptr<JSocketHandle>& member) {
    std::lock_guard<std::mutex> guard(guardFor(object));
    return member;
}

void report(unsigned short port, bool listening, const std::string& why) {
    if (listening && listeningReported) {
        return;
    }
    listeningReported = listening;
    std::shared_ptr<const JListenObserver> observer;
    {
        std::lock_guard<std::mutex> guard(observerLock());
        observer = observerSetting();
    }
    // Called without the lock: the observer may take its own locks.
    if (observer && *observer) {
        (*observer)({currentThreadBody(), JServerSocket::bindAddress().str(), port, listening, why});
    }
}

[[noreturn]] void refuse(unsigned short port, const std::string& message) {
    report(port, false, message);
    throw new JSocketException(JString(message));
}

}  // namespace socket_shared

using socket_shared::guardFor;
using socket_shared::handleOf;

// ---- JSocket

JSocket::JSocket() = default;

JSocket::JSocket(const JSocket& other) : JObject(other), socket(handleOf(&other, other.socket)) {}

JSocket& JSocket::operator=(const JSocket& other) {
    if (this == &other) {
        return *this;
    }
    std::shared_ptr<JSocketHandle> copy = handleOf(&other, other.socket);
    {
        std::lock_guard<std::mutex> guard(guardFor(this));
        socket.swap(copy);
    }
    // The old handle (in copy) is released here, outside the lock.
    return *this;
}

JSocket::~JSocket() = default;

JObject* JSocket::clone() const { return new (std::nothrow) JSocket(*this); }

void JSocket::close() {
    if (auto shared = handleOf(this, socket)) {
        shared->close();
    }
}

bool JSocket::isOpen() const {
    auto shared = handleOf(this, socket);
    return shared && !shared->isClosed();
}

int JSocket::handle() const {
    auto shared = handleOf(this, socket);
    return shared ? shared->descriptor() : -1;
}

// ---- JServerSocket

JObject* JServerSocket::clone() const { return new (std::nothrow) JServerSocket(*this); }

void JServerSocket::stopListening() {
    if (auto shared = handleOf(this, socket)) {
        shared->stopListening();
    }
}

bool JServerSocket::isBoundTo(unsigned short port) const {
    std::shared_ptr<JSocketHandle> shared = handleOf(this, socket);
    return shared && !shared->isClosed() && shared->boundPort() == port && port != 0 &&
           shared->boundAddress() == bindAddress().str();
}

void JServerSocket::setBindAddress(const char* address) {
    std::lock_guard<std::mutex> guard(bindAddressLock());
    bindAddressSetting() = (address && *address) ? address : kDefaultBindAddress;
}

JString JServerSocket::bindAddress() {
    std::lock_guard<std::mutex> guard(bindAddressLock());
    return JString(bindAddressSetting());
}

JListenObserver setListenObserver(JListenObserver observer) {
    auto next = std::make_shared<const JListenObserver>(std::move(observer));
    std::lock_guard<std::mutex> guard(observerLock());
    std::shared_ptr<const JListenObserver> previous = std::move(observerSetting());
    observerSetting() = std::move(next);
    return previous ? *previous : JListenObserver();
}

// ---- JReference

JReference::operator int() const { return socket ? socket->descriptor() : -1; }
