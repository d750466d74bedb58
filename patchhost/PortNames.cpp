// Resolving "MODULE.TAG" to a module and a port index.
#include "PortNames.h"

#include "JException.h"
#include "MessageText.h"
#include "NearestName.h"

bool splitPortName(const std::string& text, std::string& module, std::string& tag) {
    size_t dot = text.find('.');
    // "a.b.c" splits into "a" and "b.c", so a tag may hold dots but a module name may not. "a",
    // ".b" and "a." are refused before module or tag is written.
    if (dot == std::string::npos || dot == 0 || dot + 1 == text.size()) {
        return false;
    }
    module = text.substr(0, dot);
    tag = text.substr(dot + 1);
    return true;
}

std::string noModuleNamed(JPatch& patch, const std::string& name) {
    std::vector<std::string> names;
    for (JModuleObj* module : patch.modules()) {
        names.push_back(patch.nameOf(module));
    }
    return "no module " + quotedExcerpt(name) + didYouMean(name, names);
}

std::optional<PortRef> findPort(JPatch& patch, const std::string& name, PortSide side, std::string& problem) {
    std::string moduleName, tag;
    if (!splitPortName(name, moduleName, tag)) {
        problem = quotedExcerpt(name) + " is not a port name of the form MODULE.TAG";
        return std::nullopt;
    }
    PortRef port;
    port.module = patch.find(moduleName);
    if (!port.module) {
        problem = noModuleNamed(patch, moduleName);
        return std::nullopt;
    }
    const bool input = side == PortSide::input;
    port.index = input ? JPatch::inputIndex(*port.module, tag) : JPatch::outputIndex(*port.module, tag);
    // A negative index means that no port on the chosen side has this tag; the tags of that side
    // alone are then gathered for the suggestion.
    if (port.index < 0) {
        std::vector<std::string> tags;
        const int count = input ? port.module->inputCount : port.module->outputCount;
        // The count is clamped before the cast, because a negative one would turn into a huge size
        // and make reserve throw.
        tags.reserve(static_cast<std::size_t>(std::max(count, 0)));
        for (int n = 0; n < count; ++n) {
            tags.push_back((input ? port.module->inputTag(n) : port.module->outputTag(n)).str());
        }
        problem = "module " + quotedExcerpt(moduleName) + " has no " + (input ? "input " : "output ") +
                  quotedExcerpt(tag) + didYouMean(tag, tags);
        return std::nullopt;
    }
    return port;
}

// Both ports must already be resolved, as findPort returns them: their module pointers are used
// unchecked.
std::string linkPorts(JPatch& patch, const PortRef& from, const PortRef& to) {
    const int fromType = from.module->outputType(from.index);
    const int toType = to.module->inputType(to.index);
    // The type codes must be equal, with no conversion: an integer output is refused by a real
    // input. Checking before connect lets the message name both types.
    if (fromType != toType) {
        return std::string("the output carries ") + typeName(fromType) + " values, the input takes " +
               typeName(toType);
    }
    try {
        // Refusals by connect arrive as exceptions thrown by pointer, and their message becomes
        // the returned text.
        patch.connect(from.module, from.index, to.module, to.index);
    } catch (JException* e) {
        return takeMessage(e);
    }
    return std::string();
}

std::string sourceName(JPatch& patch, const JLinkObj& link) {
    return patch.nameOf(link.from()) + "." + link.from()->outputTag(link.output()).str();
}

// The link needs a target module; one made with a null target, as fetchValue does, must not come
// here.
std::string targetName(JPatch& patch, const JLinkObj& link) {
    return patch.nameOf(link.to()) + "." + link.to()->inputTag(link.input()).str();
}
