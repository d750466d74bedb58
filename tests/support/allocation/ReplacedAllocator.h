// Global operator new and delete replaced, for the test programs that link
// test_replaced_allocator: allocations can be made to fail on demand, by size from any thread
// or by their count on one thread, and a thread's allocations can be counted.
#pragma once

#include <atomic>
#include <cstddef>

namespace testing_support::allocation {

// Requests above this many bytes fail, on every thread, while it is non-zero.
extern std::atomic<std::size_t> failAbove;

// Counts the allocations of the thread that makes it while it lives; the one numbered failing
// (from 1; 0 for none) throws std::bad_alloc.
class Counted {
public:
    explicit Counted(long failing = 0);
    ~Counted();
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;
    long count() const;
};

}  // namespace testing_support::allocation
