// Ports named as people write them, "MODULE.TAG", in patch files and console commands alike,
// and the links made between ports so named.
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

// "no module \"m\"", and the module's name most likely meant ("; did you mean \"echo\"?").
std::string noModuleNamed(JPatch& patch, const std::string& name);

// Host thread. The port that name gives on that side, or nothing with problem set to what is
// wrong ("no module \"m\"", "module \"m\" has no input \"t\"", ...), for the caller to prefix.
std::optional<PortRef> findPort(JPatch& patch, const std::string& name, PortSide side, std::string& problem);

// Host thread. Links the output from to the input to; "" when linked, else what is wrong (the
// types differ, they are linked already, the input takes no further link ...).
std::string linkPorts(JPatch& patch, const PortRef& from, const PortRef& to);

// "MODULE.TAG" of a link's ends.
std::string sourceName(JPatch& patch, const JLinkObj& link);
std::string targetName(JPatch& patch, const JLinkObj& link);
