// Opening a library of patchhost's own parts through the platform's loader.
#include "JSharedLibrary.h"

#include "SharedLibrary.h"

bool JSharedLibrary::open(const std::string& path, std::string& error) {
    if (library != nullptr) {
        return true;
    }
    std::string reason;
    library = shared_library::open(path, reason);
    if (library == nullptr) {
        // The loader's reason names the file, as a rule; where it does not, the line does.
        error = reason.find(path) == std::string::npos ? path + ": " + reason : reason;
        return false;
    }
    return true;
}

const void* JSharedLibrary::symbol(const char* name) const {
    return library == nullptr ? nullptr : shared_library::symbol(library, name);
}
