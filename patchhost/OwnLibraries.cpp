// Finding and loading the libraries of patchhost's own parts: installed, beside the host
// libraries; in a build, in the build's lib/ folder beside its bin/.
#include "OwnLibraries.h"

#include <filesystem>
#include <map>
#include <system_error>

#include "JSharedLibrary.h"
#include "PlatformProcess.h"

namespace {

#ifdef _WIN32
constexpr const char* kPrefix = "";
constexpr const char* kSuffix = ".dll";
#else
constexpr const char* kPrefix = "lib";
constexpr const char* kSuffix = ".so";
#endif

std::string libraryPath(const std::string& stem) {
    namespace fs = std::filesystem;
    // The stem patchhost-pictures gives libpatchhost-pictures.so, or patchhost-pictures.dll on
    // Windows.
    std::string file = kPrefix + stem + kSuffix;
    const std::string self = platform::executablePath();
    if (self.empty()) {
        return file;
    }
    const fs::path bin = fs::path(self).parent_path();
    // Folds any ".." by text alone, without asking the disk or following links.
    const fs::path installed = (bin / PATCHHOST_INSTALLED_LIBRARY_DIR / file).lexically_normal();
    const fs::path built = (bin.parent_path() / "lib" / file).lexically_normal();
    std::error_code error;
    // The error_code overloads keep a failed lookup from throwing. When neither file exists the
    // installed path is returned, so the load error names that one.
    if (!fs::exists(installed, error) && fs::exists(built, error)) {
        return built.string();
    }
    return installed.string();
}

}  // namespace

const void* ownLibraryEntry(const std::string& stem, const char* symbol, std::string& error) {
    // Entries are never erased, which keeps returned pointers usable while the program runs. No
    // lock guards the map, hence the one-thread rule. A failed open leaves its entry behind, and
    // the next call tries again.
    static std::map<std::string, JSharedLibrary> libraries;
    JSharedLibrary& library = libraries[stem];
    const std::string path = libraryPath(stem);
    if (!library.open(path, error)) {
        return nullptr;
    }
    const void* entry = library.symbol(symbol);
    if (entry == nullptr) {
        error = path + " has no " + symbol;
    }
    return entry;
}
