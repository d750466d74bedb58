// A patch as patchhost runs it: the modules and links, the last value of each input, and the
// start values it was loaded with.
#pragma once

#include <string>
#include <vector>

#include "InputValues.h"
#include "JPatch.h"

struct HostedPatch {
    // A start value as the patch file gave it, kept so that saving writes it back unchanged.
    struct StartValue {
        std::string port;  // "MODULE.TAG"
        std::string json;  // the value as JSON text
    };

    JPatch patch;
    InputValues inputs{patch};  // every value the host sends goes through it
    std::vector<StartValue> startValues;
    // Said with an unknown class: which plug-ins were not loaded, and how to load them.
    std::string pluginFolderNote;
};
