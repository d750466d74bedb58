// Opening and closing shared libraries, for the plug-in loader and the host's own optional
// libraries: dlopen on Linux, LoadLibraryW on Windows.
#pragma once

#include <string>

namespace shared_library {

// The file name ending of a plug-in: ".so" or ".dll".
extern const char* const kSuffix;

// Loads path (UTF-8) and runs its static initializers: the library's handle, or null with
// error set to the system's reason.
void* open(const std::string& path, std::string& error);
void close(void* library);
// The address of the symbol the library exports under name, or null when it exports none.
const void* symbol(void* library, const char* name);

}  // namespace shared_library
