// Where patchhost finds its plug-ins when it is given no --plugins folder.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// The plug-in folder of the installation this program belongs to (lib/patchhost/plugins beside
// its bin/), else the plugins/ folder beside its bin/ (the build's, and the Windows zip's).
// When neither exists, the installation's, for the message that says so.
std::string defaultPluginFolder();

// When folders is empty: adds the default folder, or, when it does not exist, says on errors
// that only the built-in modules are there.
void useDefaultPluginFolderIfNone(std::vector<std::string>& folders, std::FILE* errors);

// The default folder when folders (as --plugins gave them) replace it and it exists, so that
// its plug-ins are not loaded; "" otherwise.
std::string defaultFolderLeftOut(const std::vector<std::string>& folders);
