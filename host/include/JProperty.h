// Editable module settings as the host's property dialog shows them.
#pragma once

#include "JArray.h"
#include "JString.h"

class JProperty : public JObject {
public:
    explicit JProperty(JString name) : propertyName(std::move(name)) {}
    JString getName() const { return propertyName; }
    // The integer value (a choice property: the chosen entry's number); 0 for a text property.
    virtual int intValue() const { return 0; }
    // The value as text (a choice property: its number).
    virtual JString textValue() const = 0;

private:
    JString propertyName;
};

class JIntegerProperty : public JProperty {
public:
    JIntegerProperty(JString name, int value_, int min_, int max_)
        : JProperty(std::move(name)), value(value_), min(min_), max(max_) {}
    const char* className() const override { return "JIntegerProperty"; }
    JObject* clone() const override { return new JIntegerProperty(*this); }
    int intValue() const override { return value; }
    JString textValue() const override;

    int value, min, max;
};

class JIntegerListProperty : public JProperty {
public:
    // The labels of an off/on choice, null-terminated: "off", "on".
    static char* booleanTag[];

    JIntegerListProperty(JString name, int value_, JArray labels_)
        : JProperty(std::move(name)), value(value_), labels(std::move(labels_)) {}
    const char* className() const override { return "JIntegerListProperty"; }
    JObject* clone() const override { return new JIntegerListProperty(*this); }
    int intValue() const override { return value; }
    JString textValue() const override;

    int value;
    JArray labels;
};

class JStringProperty : public JProperty {
public:
    JStringProperty(JString name, JString value_) : JProperty(std::move(name)), value(std::move(value_)) {}
    const char* className() const override { return "JStringProperty"; }
    JObject* clone() const override { return new JStringProperty(*this); }
    JString textValue() const override { return value; }

    JString value;
};
