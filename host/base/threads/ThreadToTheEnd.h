// A thread that runs to the end of the program: never joined, and never detached either, since
// under Wine a thread detached just after it started can be lost before it has run its body
// (seen on a busy machine with winpthreads); the thread object is kept instead, to the end.
#pragma once

#include <thread>
#include <utility>

namespace platform {

// Throws std::system_error when no thread can be made.
template <typename Body>
void startThreadToTheEnd(Body body) {
    static_cast<void>(new std::thread(std::move(body)));  // kept: the program's end ends it
}

}  // namespace platform
