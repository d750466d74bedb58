// Loading module plug-ins, and unloading them after their prototypes are destroyed.
#include "JPluginLoader.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "JModuleInfo.h"
#include "JRegistry.h"
#include "SharedLibrary.h"

namespace {

std::string sdkText(int major, int minor) { return std::to_string(major) + "." + std::to_string(minor); }

// Why this host refuses a plug-in built against SDK major.minor; empty when it does not. Within
// a major version the host only adds to the contract, so what a plug-in found in its SDK is here.
std::string sdkMismatch(int major, int minor) {
    const std::string host = sdkText(PATCHHOST_VERSION_MAJOR, PATCHHOST_VERSION_MINOR);
    if (major != PATCHHOST_VERSION_MAJOR) {
        return "built against SDK " + sdkText(major, minor) + ", which this host (SDK " + host +
               ") does not run";
    }
    if (minor > PATCHHOST_VERSION_MINOR) {
        return "built against SDK " + sdkText(major, minor) + ", later than this host's " + host;
    }
    return "";
}

}  // namespace

// Which loaded library registered className, or the program itself (a built-in class).
std::string JPluginLoader::whoRegistered(const std::string& className) const {
    for (const Library& library : loaded) {
        if (std::find(library.classes.begin(), library.classes.end(), className) != library.classes.end()) {
            return "plug-in " + library.path;
        }
    }
    return "the program itself";
}

JPluginLoader::~JPluginLoader() {
    while (!loaded.empty()) {
        Library& library = loaded.back();
        JRegistry::instance().remove(library.classes);  // their code lives in the library
        shared_library::close(library.handle);
        loaded.pop_back();
    }
}

// A class is the library's when it first appears in the registry during its dlopen: plug-ins
// register from their static initializers, which the load runs. Loads are made on one thread.
bool JPluginLoader::load(const std::string& path, std::string& error) {
    const std::vector<std::string> before = JRegistry::instance().classNames();
    JRegistry::instance().takeRefused();  // only this load's refusals are of interest
    std::string why;
    void* handle = shared_library::open(path, why);
    if (!handle) {
        error = "cannot load plug-in " + path + ": " + why;
        return false;
    }
    for (const Library& library : loaded) {
        if (library.handle == handle) {  // the same file again: the load only counted it up
            shared_library::close(handle);
            error = "plug-in " + path + " is already loaded (as " + library.path + ")";
            return false;
        }
    }
    Library library;
    library.path = path;
    library.handle = handle;
    for (const std::string& name : JRegistry::instance().classNames()) {
        if (std::find(before.begin(), before.end(), name) == before.end()) {
            library.classes.push_back(name);
        }
    }
    if (const auto* info =
            static_cast<const JModuleInfo*>(shared_library::symbol(handle, "patchhost_module_info"))) {
        library.sdkMajor = info->sdkMajor;
        library.sdkMinor = info->sdkMinor;
        library.version = info->version ? info->version : "";
        const std::string mismatch = sdkMismatch(info->sdkMajor, info->sdkMinor);
        if (!mismatch.empty()) {
            JRegistry::instance().remove(library.classes);  // their code goes with the library
            shared_library::close(handle);
            error = "plug-in " + path + " not loaded: " + mismatch;
            return false;
        }
    }
    if (library.classes.empty()) {
        shared_library::close(handle);
        error = "plug-in " + path + " registered no new module class";
        const std::vector<std::string> clashes = JRegistry::instance().takeRefused();
        if (!clashes.empty()) {
            error = "plug-in " + path + " not loaded: its class \"" + clashes.front() +
                    "\" is registered already, by " + whoRegistered(clashes.front());
        }
        return false;
    }
    loaded.push_back(std::move(library));
    return true;
}

int JPluginLoader::loadFolder(const std::string& folder, std::vector<std::string>& errors) {
    namespace fs = std::filesystem;
    std::vector<std::string> paths;
    std::error_code failure;
    for (fs::directory_iterator it(folder, failure), end; !failure && it != end; it.increment(failure)) {
        const fs::path& file = it->path();
        if (file.extension() == shared_library::kSuffix && it->is_regular_file(failure)) {
            paths.push_back(file.string());
        }
    }
    if (failure) {
        errors.push_back("cannot read plug-in folder " + folder + ": " + failure.message());
        return 0;
    }
    std::sort(paths.begin(), paths.end());
    int count = 0;
    for (const std::string& path : paths) {
        std::string error;
        if (load(path, error)) {
            ++count;
        } else {
            errors.push_back(error);
        }
    }
    return count;
}
