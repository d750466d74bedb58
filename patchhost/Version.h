// patchhost --version: the host's version and each loaded plug-in's.
#pragma once

#include <cstdio>

#include "JPluginLoader.h"

// Writes "patchhost VERSION (SDK MAJOR.MINOR)", then one line for each library the loader holds:
// its path, its version and the SDK it was built against, and the classes it registered.
void writeVersions(std::FILE* out, const JPluginLoader& loader);
