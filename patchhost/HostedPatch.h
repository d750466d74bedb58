// A patch as patchhost runs it: the modules and links, and the start values it was loaded with.
#pragma once

#include <string>
#include <vector>

#include "JPatch.h"

struct HostedPatch {
    // A start value as the patch file gave it, kept so that saving writes it back unchanged.
    struct StartValue {
        std::string port;  // "MODULE.TAG"
        std::string json;  // the value as JSON text
    };

    JPatch patch;
    std::vector<StartValue> startValues;
};
