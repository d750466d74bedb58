// Shared libraries on Linux: dlopen, each library's symbols kept to itself.
#include "SharedLibrary.h"

#include <dlfcn.h>

namespace shared_library {

const char* const kSuffix = ".so";

void* open(const std::string& path, std::string& error) {
    dlerror();
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* text = dlerror();
        error = text ? text : "unknown reason";
    }
    return handle;
}

void close(void* library) { dlclose(library); }

const void* symbol(void* library, const char* name) { return dlsym(library, name); }

}  // namespace shared_library
