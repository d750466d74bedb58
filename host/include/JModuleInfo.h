// What a plug-in tells the host that loads it: its own version and the SDK version it was built
// against. patchhost_add_module writes the one line that defines it; a plug-in built without
// CMake writes PATCHHOST_MODULE_INFO("1.2.0"); in exactly one of its sources.
#pragma once

#include "PatchHostVersion.h"

#if defined(_WIN32)
#define PATCHHOST_EXPORT __declspec(dllexport)
#else
#define PATCHHOST_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

// Read by the loader through the exported name patchhost_module_info. A host refuses a plug-in
// of another SDK major version, or of a later minor version than its own; one that defines no
// info loads, its version shown as unknown.
struct JModuleInfo {
    int sdkMajor;
    int sdkMinor;
    const char* version;  // the plug-in's own, as its author numbers it
};
}

#define PATCHHOST_MODULE_INFO(versionText)                                  \
    extern "C" PATCHHOST_EXPORT const JModuleInfo patchhost_module_info = { \
        PATCHHOST_VERSION_MAJOR, PATCHHOST_VERSION_MINOR, versionText}
