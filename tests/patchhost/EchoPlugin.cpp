// A small test plug-in for patchhost: "PatchhostEcho" gives out on each output the last value
// that came in on the input of the same kind, and has one stored setting and one property of
// each kind, plus one it always refuses. The text "stall" on its string input makes its engine
// never return (after it has been given out), as a module stuck in its work.
#include <chrono>
#include <thread>

#include "JModuleObj.h"
#include "JPersistence.h"
#include "JProperty.h"

namespace {

const char* const kTags[] = {"int", "real", "string"};

class PatchhostEcho : public JAddObj {
public:
    PatchhostEcho() {
        inputCount = 3;
        outputCount = 3;
    }
    const char* className() const override { return "PatchhostEcho"; }
    JObject* clone() const override { return new PatchhostEcho(*this); }

    void writeContent(JOutputStream& out) override {
        JAddObj::writeContent(out);
        putInteger(out, "count", count);
        putInteger(out, "mode", mode);
        putObject(out, "label", label);
    }
    void readContent(JDictionary& in) override {
        JAddObj::readContent(in);
        count = getInteger(in, "count", 0);
        mode = getInteger(in, "mode", 0);
        if (auto* text = dynamic_cast<JString*>(getObject(in, "label"))) {
            label = *text;
        }
    }

    JArray getProperties() override {
        JArray list = JModuleObj::getProperties();
        list.append(JIntegerProperty(JString("count"), count, 0, 10));
        list.append(JIntegerListProperty(JString("mode"), mode, JArray(JIntegerListProperty::booleanTag)));
        list.append(JStringProperty(JString("label"), label));
        list.append(JStringProperty(JString("frozen"), JString("ice")));
        return list;
    }
    bool updateProperty(JProperty& property) override {
        if (JModuleObj::updateProperty(property)) {
            return true;
        }
        if (property.getName() == "count") {
            count = property.intValue();
        } else if (property.getName() == "mode") {
            mode = property.intValue();
        } else if (property.getName() == "label") {
            label = property.textValue();
        } else {
            return false;
        }
        return true;
    }

    JString inputTag(int n) override { return JString(kTags[n % 3]); }
    JString outputTag(int n) override { return JString(kTags[n % 3]); }
    int inputType(int n) override { return typeOf(n); }
    int outputType(int n) override { return typeOf(n); }

    void engine(int n, JLinkObj& link) override {
        if (n == 0) {
            link.access(JIntegerData(intValue));
        } else if (n == 1) {
            link.access(JRealData(realValue));
        } else if (n == 2) {
            link.access(JStringData(stringValue));
        } else {
            return;
        }
        broadcast(n);
        while (n == 2 && stringValue == "stall") {
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
    }
    void access(int n, JLinkObj&, const JDataType& data) override {
        if (n == 0) {
            wrappedVariable<JIntegerData>(data) = intValue;
        } else if (n == 1) {
            wrappedVariable<JRealData>(data) = realValue;
        } else if (n == 2) {
            wrappedVariable<JStringData>(data) = stringValue;
        }
    }

private:
    static int typeOf(int n) { return n == 0 ? JIntegerData::id : n == 1 ? JRealData::id : JStringData::id; }
    int count = 0;
    int mode = 0;
    JString label;
    int intValue = 0;
    double realValue = 0;
    JString stringValue;
};

char* registered = [] {
    PatchhostEcho prototype;
    return prototype.Register();
}();

}  // namespace
