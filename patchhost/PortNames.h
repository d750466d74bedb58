// Ports named as people write them, "MODULE.TAG", in patch files and console commands alike.
#pragma once

#include <optional>
#include <string>

#include "JPatch.h"

enum class PortSide { input, output };

// A module's input or output, by index.
struct PortRef {
    JModuleObj* module = nullptr;
    int index = -1;
};

// "MODULE.TAG" split at its first dot; false when either part is empty.
bool splitPortName(const std::string& text, std::string& module, std::string& tag);

// Host thread. The port that name gives on that side, or nothing with problem set to what is
// wrong ("no module \"m\"", "module \"m\" has no input \"t\"", ...), for the caller to prefix.
std::optional<PortRef> findPort(JPatch& patch, const std::string& name, PortSide side,
                                std::string& problem);
