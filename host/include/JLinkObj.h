// A link from one module's output to another module's input, and the set of links at a port.
#pragma once

#include <vector>

#include "JDataType.h"

class JModuleObj;

class JLinkObj : public JObject {
public:
    // from may be null: a link that leads nowhere, whose access does nothing.
    JLinkObj(JModuleObj* from, int output, JModuleObj* to, int input)
        : source(from), sourceOutput(output), target(to), targetInput(input) {}
    const char* className() const override { return "JLinkObj"; }
    JObject* clone() const override { return new JLinkObj(*this); }

    // Fetches the value of the linked output into the wrapper: calls the sending module's
    // access(output, *this, data). A wrapper whose type differs from the output's is left alone.
    void access(const JDataType& data);

    JModuleObj* from() const { return source; }
    int output() const { return sourceOutput; }
    JModuleObj* to() const { return target; }
    int input() const { return targetInput; }

private:
    JModuleObj* source;
    int sourceOutput;
    JModuleObj* target;
    int targetInput;
};

class JFocusSet {
public:
    int size() const { return static_cast<int>(links.size()); }
    JLinkObj* at(int index) const { return links.at(static_cast<size_t>(index)); }
    std::vector<JLinkObj*> links;
};
