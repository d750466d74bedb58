// ScaleCount's ports, settings, face and value flow, and its registration with the host.
#include "ScaleCountObj.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

// Multiplies an incoming real by a factor kept both as text and as a number, and counts the
// changes of the product. A new value arrives through engine and a new factor through
// updateProperty; both end in rescale, which stores product and count before it broadcasts. access
// computes nothing and hands out what was stored last.
constexpr const char* kFactorName = "factor";  // the property's name and the stored entry's key

}  // namespace

ScaleCountObj::ScaleCountObj() {
    inputCount = 2;
    outputCount = 2;
}

// The copy takes along the factor, last value, product and count, not the defaults.
JObject* ScaleCountObj::clone() const { return new (std::nothrow) ScaleCountObj(*this); }

JString ScaleCountObj::inputTag(int n) {
    switch (n) {
        case kValueInput:
            return JString("value");
        case kResetInput:
            return JString("reset");
        default:
            return JAddObj::inputTag(n);
    }
}

JString ScaleCountObj::outputTag(int n) {
    switch (n) {
        case kScaledOutput:
            return JString("scaled");
        case kChangesOutput:
            return JString("changes");
        default:
            return JAddObj::outputTag(n);
    }
}

int ScaleCountObj::inputType(int n) {
    return n == kValueInput ? JRealData::id : JAddObj::inputType(n);  // reset: the base's integer
}

int ScaleCountObj::outputType(int n) {
    return n == kScaledOutput ? JRealData::id : JAddObj::outputType(n);  // changes: integer
}

JArray ScaleCountObj::getProperties() {
    JArray list = JAddObj::getProperties();
    list.append(JStringProperty(JString(kFactorName), factorText));
    return list;
}

bool ScaleCountObj::updateProperty(JProperty& property) {
    if (!(property.getName() == kFactorName)) {
        return JAddObj::updateProperty(property);
    }
    if (!setFactor(property.textValue())) {
        return false;
    }
    // Runs only after setFactor has accepted the text, so a refused one leaves product and count
    // alone.
    rescale();
    repaint();
    return true;
}

bool ScaleCountObj::setFactor(const JString& text) {
    const char* start = text.c_str();
    char* end = nullptr;
    const double parsed = std::strtod(start, &end);
    // Refuses text without a number (the empty one too), trailing characters as in "2x", and
    // "inf", "nan" or an overflowing "1e999".
    if (end == start || *end != '\0' || !std::isfinite(parsed)) {
        return false;
    }
    // Text and number change together, after the checks; "2.50" is shown and stored as typed.
    factorText = text;
    factor = parsed;
    return true;
}

void ScaleCountObj::writeContent(JOutputStream& out) {
    JAddObj::writeContent(out);
    JObject::putObject(out, kFactorName, factorText);
}

void ScaleCountObj::readContent(JDictionary& in) {
    JAddObj::readContent(in);
    // A missing entry, or one that is no number, keeps the factor as it is.
    if (const auto* stored = dynamic_cast<const JString*>(JObject::getObject(in, kFactorName))) {
        // Sets the factor without rescale: loading broadcasts nothing and counts no change.
        setFactor(*stored);
    }
}

void ScaleCountObj::draw(JGraphics g, int x, int y, int w, int h) {
    // The longest count, -2147483648, makes 21 characters and the closing zero, so 32 suffice.
    char counted[32];
    std::snprintf(counted, sizeof counted, ", %d changes", changes);
    drawText(g, JString(("x " + factorText.str() + counted).c_str()), JRect(x, y, w, h));
}

void ScaleCountObj::engine(int n, JLinkObj& link) {
    if (n == kValueInput) {
        // The wrapper refers to value, which the link fills; rescale must come after it.
        link.access(JRealData(value));
        rescale();
    } else if (n == kResetInput) {
        link.access(JIntegerData(reset));
        if (reset != 0 && changes != 0) {
            changes = 0;
            broadcast(kChangesOutput);
            repaint();
        }
    }
}

void ScaleCountObj::access(int output, JLinkObj&, const JDataType& data) {
    // The type is checked before the wrapper is cast; on a mismatch nothing is written.
    if (output == kScaledOutput && data.typeId() == JRealData::id) {
        wrappedVariable<JRealData>(data) = scaled;
    } else if (output == kChangesOutput && data.typeId() == JIntegerData::id) {
        wrappedVariable<JIntegerData>(data) = changes;
    }
}

void ScaleCountObj::rescale() {
    const double product = value * factor;
    // With factor 2, a first value 3 gives 6 and count 1; another 3 stops here. A first value 0
    // equals the initial product and isn't counted.
    if (product == scaled) {
        return;
    }
    scaled = product;
    ++changes;
    broadcast(kScaledOutput);
    broadcast(kChangesOutput);
    repaint();
}

namespace {

// When the host loads the plug-in: one prototype registers the class, from which the host
// clones every instance, and goes again at once.
char* registerClass() {
    ScaleCountObj prototype;
    return prototype.Register();
}

// This initialiser is what calls registerClass; without the variable the class would not be
// registered.
char* registeredName = registerClass();

}  // namespace
