// A module that hands values into a patch the way a wired module does: outputs of the given
// types ("out0", "out1", ...), each holding the value last given to it, which the linked inputs
// fetch through access() when it is announced. Its values are plain members: a test that
// announces from another thread sets them on that thread, where the host takes the value.
#pragma once

#include <string>
#include <vector>

#include "JModuleObj.h"

namespace testing_support {

class SourceModule : public JAddObj {
public:
    // One type code (JIntegerData::id, JRealData::id, JStringData::id) for each output.
    explicit SourceModule(std::vector<int> outputTypes);
    const char* className() const override { return "SourceModule"; }
    JObject* clone() const override { return new SourceModule(*this); }
    int outputType(int n) override;
    void access(int n, JLinkObj& link, const JDataType& data) override;

    // Holds a value on output n without announcing it.
    void set(int n, int value);
    void set(int n, double value);
    void set(int n, const std::string& value);
    // Holds a value on output n and announces it: the linked inputs fetch it at once.
    template <class Value>
    void send(int n, const Value& value) {
        set(n, value);
        broadcast(n);
    }

    // How many values the linked inputs fetched.
    int fetches = 0;

private:
    bool holds(int n) const { return n >= 0 && n < outputCount; }

    std::vector<int> types;
    std::vector<int> ints;
    std::vector<double> reals;
    std::vector<JString> texts;
};

}  // namespace testing_support
