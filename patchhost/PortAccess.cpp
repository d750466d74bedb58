// A source module that holds a value, and how patchhost hands values to ports and takes them.
#include "PortAccess.h"

#include <string>

#include "JDataType.h"

namespace {

// Stands in for a linked module's output: it answers access with the value it holds.
class ValueSource : public JModuleObj {
public:
    explicit ValueSource(const PortValue& held) : value(held) { outputCount = 1; }
    const char* className() const override { return "ValueSource"; }
    JObject* clone() const override { return new ValueSource(*this); }
    JString outputTag(int) override { return JString("value"); }
    int outputType(int) override { return typeCodeOf(kindOf(value)); }
    void access(int, JLinkObj&, const JDataType& data) override {
        // The link has already checked that the wrapper's type is the output's, the value's.
        if (const int* i = std::get_if<int>(&value)) {
            wrappedVariable<JIntegerData>(data) = *i;
        } else if (const double* d = std::get_if<double>(&value)) {
            wrappedVariable<JRealData>(data) = *d;
        } else {
            wrappedVariable<JStringData>(data) = JString(std::get<std::string>(value));
        }
    }

private:
    PortValue value;
};

}  // namespace

void sendValue(JModuleObj& module, int input, const PortValue& value) {
    ValueSource source(value);
    JLinkObj link(&source, 0, &module, input);
    module.engine(input, link);
}

PortValue receiveValue(JLinkObj& link, int typeCode) {
    const std::optional<JValueKind> kind = valueKindOf(typeCode);
    if (!kind) {
        return std::string();
    }
    switch (*kind) {
        case JValueKind::integer: {
            int value = 0;
            link.access(JIntegerData(value));
            return value;
        }
        case JValueKind::real: {
            double value = 0;
            link.access(JRealData(value));
            return value;
        }
        case JValueKind::string: {
            JString value;
            link.access(JStringData(value));
            return value.str();
        }
    }
    return std::string();
}

PortValue fetchValue(JModuleObj& module, int output) {
    JLinkObj link(&module, output, nullptr, -1);
    return receiveValue(link, module.outputType(output));
}
