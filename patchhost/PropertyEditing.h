// A module's properties as patchhost shows and edits them: the console's "props" and "set",
// and the "properties" of a patch file.
#pragma once

#include <string>
#include <vector>

#include "JModuleObj.h"

// One line per property of module.getProperties(), in its order:
// "NAME KIND VALUE" followed by "MIN..MAX" for an integer, the choices "0=off 1=on" for a
// choice, nothing more for a text. KIND is "integer", "choice" or "string". An integer outside
// its bounds (from stored content) shows them apart: "port integer 20000 (stored; set takes
// 80..10000)".
std::vector<std::string> describeProperties(JModuleObj& module);

// Hands the named property, with its value replaced by text, to module.updateProperty.
// An integer must lie within its bounds; a choice is its entry's number or its label; a text
// is taken as it stands. Returns "" when the module took the edit, otherwise why not
// (unknown property, bad value, or refused by the module); nothing changes then. For an integer
// beyond the bounds that the module's stored content keeps as it is, why not ends in how to
// store it ("...; a patch file's content stores it as it is: \"content\": {\"port\": 20000}").
std::string editProperty(JModuleObj& module, const std::string& name, const std::string& text);

// What a person who changed the property should know of when the change takes effect, for the
// settings that do not take effect at once: " (...)" to add to the answer, or "".
std::string whenItTakesEffect(JModuleObj& module, const std::string& moduleName, const std::string& property);
