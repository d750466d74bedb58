// ScaleCount: gives out the real value on its input multiplied by a factor, and counts how
// often that product has changed. A module built outside the host's tree, against its SDK.
//
// Every operation runs on the host's thread; the module starts no thread and takes no lock.
#pragma once

#include "JModuleObj.h"
#include "JPersistence.h"
#include "JString.h"

class ScaleCountObj : public JAddObj {
public:
    static constexpr int kValueInput = 0;     // real: the value to scale
    static constexpr int kResetInput = 1;     // integer: non-zero sets the count back to 0
    static constexpr int kScaledOutput = 0;   // real: value * factor
    static constexpr int kChangesOutput = 1;  // integer: how often scaled has changed

    ScaleCountObj();

    const char* className() const override { return "ScaleCount"; }
    // A host-owned copy; null when memory cannot be had.
    JObject* clone() const override;

    JString inputTag(int n) override;
    JString outputTag(int n) override;
    int inputType(int n) override;
    int outputType(int n) override;

    // The host's properties ("x", "y") and "factor", a decimal number as text.
    JArray getProperties() override;
    // Takes "factor" when its text is a finite number (the product follows at once) and hands
    // every other name to the host; false when refused.
    bool updateProperty(JProperty& property) override;

    // Stored content: the host's entries, then "factor" as text.
    void writeContent(JOutputStream& out) override;
    void readContent(JDictionary& in) override;

    // "x FACTOR" and the count.
    void draw(JGraphics g, int x, int y, int w, int h) override;

    // Fetches the new value through the link, then announces what changed.
    void engine(int n, JLinkObj& link) override;
    // Writes the output's value through the wrapper the asking module gave.
    void access(int output, JLinkObj& link, const JDataType& data) override;

private:
    // Makes value * factor the product; when it differs, counts the change and announces both.
    void rescale();
    bool setFactor(const JString& text);

    JString factorText{"1"};
    double factor = 1;
    double value = 0;
    int reset = 0;
    double scaled = 0;
    int changes = 0;
};
