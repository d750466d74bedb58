// The version lines of patchhost and its plug-ins.
#include "Version.h"

#include <string>

#include "PatchHostVersion.h"

// Writes the host's own version line, then one line for each loaded library in the loader's order,
// joining path, version, SDK and class names.
void writeVersions(std::FILE* out, const JPluginLoader& loader) {
    std::fprintf(out, "patchhost %s (SDK %d.%d)\n", PATCHHOST_VERSION, PATCHHOST_VERSION_MAJOR,
                 PATCHHOST_VERSION_MINOR);
    for (const JPluginLoader::Library& library : loader.libraries()) {
        std::string line = library.path + " ";
        // A negative major number marks a library without module info, so its version fields are
        // not printed.
        if (library.sdkMajor < 0) {
            line += "(version unknown: built without the SDK's module info)";
        } else {
            line += (library.version.empty() ? "(no version)" : library.version) + " (SDK " +
                    std::to_string(library.sdkMajor) + "." + std::to_string(library.sdkMinor) + ")";
        }
        // The first class follows ": " and later ones ", ", as in ": A, B"; a library without
        // classes gets neither.
        std::string separator = ": ";
        for (const std::string& name : library.classes) {
            line += separator + name;
            separator = ", ";
        }
        std::fprintf(out, "%s\n", line.c_str());
    }
}
