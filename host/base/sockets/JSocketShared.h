// What the platform-neutral socket code and each platform's side share (private to base): the
// guard of a socket object's handle and the listen reports.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "JSocketHandle.h"

namespace socket_shared {

// The shared_ptr member of a socket object may be closed from one thread while its owner
// assigns a new socket to it on another; a small table of locks, chosen by the object's
// address, makes those two safe without a lock in every object.
std::mutex& guardFor(const void* object);

// The handle a socket object holds now, read under the object's guard.
std::shared_ptr<JSocketHandle> handleOf(const void* object, const std::shared_ptr<JSocketHandle>& member);

// Tells the listen observer that the calling thread listens on port, or failed to (why).
void report(unsigned short port, bool listening, const std::string& why);

// A listener that cannot be made is reported before the exception says so to its maker.
[[noreturn]] void refuse(unsigned short port, const std::string& message);

}  // namespace socket_shared
