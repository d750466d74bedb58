// A module's properties as patchhost shows and edits them: the console's "props" and "set",
// and the "properties" of a patch file.
#pragma once

#include <string>
#include <vector>

#include "JModuleObj.h"

// One line per property of module.getProperties(), in its order:
// "NAME KIND VALUE" followed by "MIN..MAX" for an integer, the choices "0=off 1=on" for a
// choice, nothing more for a text. KIND is "integer", "choice" or "string".
std::vector<std::string> describeProperties(JModuleObj& module);

// Hands the named property, with its value replaced by text, to module.updateProperty.
// An integer must lie within its bounds; a choice is its entry's number or its label; a text
// is taken as it stands. Returns "" when the module took the edit, otherwise why not
// (unknown property, bad value, or refused by the module); nothing changes then.
std::string editProperty(JModuleObj& module, const std::string& name, const std::string& text);

// What a person who changed the property should know of when the change takes effect, for the
// settings that do not take effect at once: " (...)" to add to the answer, or "".
std::string whenItTakesEffect(JModuleObj& module, const std::string& moduleName, const std::string& property);
