// Windows only, private to base: the events behind the host's descriptors, given as ints, and
// the news of their changes that a readiness set needs (PlatformReadinessWindows.cpp).
#pragma once

#include <windows.h>

namespace waitable {

// Windows keeps kernel handles within 32 bits, so an int carries one exactly; null is -1.
inline int toDescriptor(HANDLE h) { return h == nullptr ? -1 : static_cast<int>(HandleToLong(h)); }
inline HANDLE toHandle(int descriptor) { return descriptor == -1 ? nullptr : LongToHandle(descriptor); }

// Called after every change of a watched event's state (set or reset), by whoever changed it:
// the readiness sets that watch it look again.
void changed(HANDLE watched);

}  // namespace waitable
