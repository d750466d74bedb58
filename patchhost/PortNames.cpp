// Resolving "MODULE.TAG" to a module and a port index.
#include "PortNames.h"

#include "MessageText.h"

bool splitPortName(const std::string& text, std::string& module, std::string& tag) {
    size_t dot = text.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == text.size()) return false;
    module = text.substr(0, dot);
    tag = text.substr(dot + 1);
    return true;
}

std::optional<PortRef> findPort(JPatch& patch, const std::string& name, PortSide side,
                                std::string& problem) {
    std::string moduleName, tag;
    if (!splitPortName(name, moduleName, tag)) {
        problem = inQuotes(name) + " is not a port name of the form MODULE.TAG";
        return std::nullopt;
    }
    PortRef port;
    port.module = patch.find(moduleName);
    if (!port.module) {
        problem = "no module " + inQuotes(moduleName);
        return std::nullopt;
    }
    const bool input = side == PortSide::input;
    port.index = input ? JPatch::inputIndex(*port.module, tag) : JPatch::outputIndex(*port.module, tag);
    if (port.index < 0) {
        problem = "module " + inQuotes(moduleName) + " has no " + (input ? "input " : "output ") +
                  inQuotes(tag);
        return std::nullopt;
    }
    return port;
}
