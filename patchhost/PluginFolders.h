// Where patchhost finds its plug-ins when it is given no --plugins folder.
#pragma once

#include <string>

// The plug-in folder of the installation this program belongs to (lib/patchhost/plugins beside
// its bin/), else the build's plugins/ folder beside its bin/. When neither exists, the
// installation's, for the message that says so.
std::string defaultPluginFolder();
