// A one-output source module that holds a value, and the two ways patchhost reaches a port.
#include "PortAccess.h"

#include <string>

#include "JDataType.h"

namespace {

// Stands in for a linked module's output: it answers access with the value it holds.
class ValueSource : public JModuleObj {
public:
    explicit ValueSource(const PortValue& held) : value(held) {
        outputCount = 1;
        switch (value.index()) {
        case 0: intValue = std::get<int>(value); break;
        case 1: realValue = std::get<double>(value); break;
        default: stringValue = JString(std::get<std::string>(value)); break;
        }
    }
    const char* className() const override { return "ValueSource"; }
    JObject* clone() const override { return new ValueSource(*this); }
    JString outputTag(int) override { return JString("value"); }
    int outputType(int) override {
        return value.index() == 0 ? JIntegerData::id
             : value.index() == 1 ? JRealData::id
                                  : JStringData::id;
    }
    void access(int, JLinkObj&, const JDataType& data) override {
        // The link has already checked that the wrapper's type is the output's.
        if (data.typeId() == JIntegerData::id)
            static_cast<int&>(static_cast<const JIntegerData&>(data)) = intValue;
        else if (data.typeId() == JRealData::id)
            static_cast<double&>(static_cast<const JRealData&>(data)) = realValue;
        else if (data.typeId() == JStringData::id)
            static_cast<JString&>(static_cast<const JStringData&>(data)) = stringValue;
    }

private:
    PortValue value;
    int intValue = 0;
    double realValue = 0;
    JString stringValue;
};

}  // namespace

void sendValue(JModuleObj& module, int input, const PortValue& value) {
    ValueSource source(value);
    JLinkObj link(&source, 0, &module, input);
    module.engine(input, link);
}

PortValue fetchValue(JModuleObj& module, int output) {
    JLinkObj link(&module, output, nullptr, -1);
    switch (valueKind(module.outputType(output))) {
    case 0: {
        int value = 0;
        link.access(JIntegerData(value));
        return value;
    }
    case 1: {
        double value = 0;
        link.access(JRealData(value));
        return value;
    }
    case 2: {
        JString value;
        link.access(JStringData(value));
        return value.str();
    }
    default:
        return std::string();
    }
}
