// A running thread's identity for priority changes, and the change itself (private to base).
#pragma once

namespace thread_priority {

// The calling thread, as the system names it for a priority change; 0 names none.
long long current();
// Best effort: sets thread's priority (1 lowest .. 10 highest, 5 normal) as far as the system
// lets this process.
void apply(long long thread, int priority);

}  // namespace thread_priority
