// The parts of patchhost kept in shared libraries of their own, since only some runs need them
// and loading their dependencies would cost every start: the pictures (cairo and the wire
// router) and line editing at a terminal. Each is loaded the first time a run needs it.
#pragma once

#include <string>

// Host thread. What the library of the part named stem ("patchhost-pictures") exports under
// symbol, the library loaded on first use and kept. Null, with error set to a line naming the
// file and the reason, when it cannot be loaded or exports no such thing.
const void* ownLibraryEntry(const std::string& stem, const char* symbol, std::string& error);
