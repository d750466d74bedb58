// The ports of XServer2: their tags, types, sides and places on the outline.
//
// Inputs: readInput and templateText on top, then 100 integer, 100 real and 100 string values
// on the left. Outputs: the 300 value outputs on the right, in triples (output 3k + j carries
// value k of the JValueKind j).
#include <algorithm>
#include <array>
#include <limits>
#include <string>

#include "XServer2.h"

namespace {

constexpr int kControlInputs = XServer2::kFirstIntInput;  // readInput, templateText

using namespace port_places;

constexpr JValueKind kKinds[] = {JValueKind::integer, JValueKind::real, JValueKind::string};

const char* kindPrefix(JValueKind kind) {
    switch (kind) {
        case JValueKind::integer:
            return "int_";
        case JValueKind::real:
            return "real_";
        case JValueKind::string:
            break;
    }
    return "string_";
}

// The fixed tag texts, made once.
struct TagTables {
    std::array<JString, XServer2::kInputCount> inputs;
    std::array<JString, XServer2::kOutputCount> outputs;

    TagTables() {
        inputs[0] = JString("readInput");
        inputs[1] = JString("templateText");
        for (const JValueKind kind : kKinds) {
            const int firstInput = XServer2::kFirstIntInput + static_cast<int>(kind) * XServer2::kValueCount;
            for (int k = 0; k < XServer2::kValueCount; ++k) {
                JString tag(std::string(kindPrefix(kind)) + std::to_string(k));
                inputs[static_cast<size_t>(firstInput) + static_cast<size_t>(k)] = tag;
                outputs[static_cast<size_t>(XServer2::outputOf(k, kind))] = tag;
            }
        }
    }
};

const TagTables& tags() {
    static const TagTables tables;
    return tables;
}

}  // namespace

// An empty text for a number that is no port, so no table is read past its end.
JString XServer2::inputTag(int n) {
    if (n < 0 || n >= kInputCount) {
        return JString();
    }
    return tags().inputs[static_cast<size_t>(n)];
}

JString XServer2::outputTag(int n) {
    if (n < 0 || n >= kOutputCount) {
        return JString();
    }
    return tags().outputs[static_cast<size_t>(n)];
}

int XServer2::inputType(int n) {
    if (n == 1 || n >= kFirstStringInput) {
        return JStringData::id;
    }
    if (n >= kFirstRealInput) {
        return JRealData::id;
    }
    return JIntegerData::id;  // readInput and int_0 .. int_99
}

// Any number answers with the kind of its place in a triple; a negative one as an integer.
int XServer2::outputType(int n) { return n < 0 ? JIntegerData::id : typeCodeOf(kindOfOutput(n)); }

// Every input takes one link at most; outputs keep the host's rule.
bool XServer2::inputAllowed(int n) { return inputSet(n).size() == 0; }

int XServer2::inputFace(int n) { return n < kControlInputs ? kTopSide : kLeftSide; }

int XServer2::outputFace(int n) { return n < kOutputCount ? kRightSide : kBottomSide; }

JFRect XServer2::inputArea(int n) {
    if (n == 0 || n == 1) {
        return topArea(n, 0, kControlInputs, kControlStart, kControlSpan, kAreaWidth);
    }
    return leftArea(n, kFirstIntInput, 3 * kValueCount, kValueStart, kValueSpan, kAreaWidth);
}

JFPoint XServer2::inputPoint(int n, JLinkObj& link) {
    if (n < kControlInputs) {
        return topPoint(n, link, 0, kControlInputs, kControlStart, kControlSpan);
    }
    return leftPoint(n, link, kFirstIntInput, 3 * kValueCount, kValueStart, kValueSpan);
}

namespace {

// The right side is divided into 3 places per laid-out value index, for whatever the setting
// holds: a stored 250 gives 750 places, of which the 300 outputs fill the top. Counted wide, so
// that no setting overflows; the layout takes a count below one as one place.
int laidOutOutputs(int numberOutputValues) {
    constexpr long long kMostPlaces = std::numeric_limits<int>::max();
    return static_cast<int>(std::min(3LL * numberOutputValues, kMostPlaces));
}

}  // namespace

JFRect XServer2::outputArea(int n) {
    return rightArea(n, 0, laidOutOutputs(numberOutputValues), kValueStart, kValueSpan, kAreaWidth);
}

JFPoint XServer2::outputPoint(int n, JLinkObj& link) {
    if (n < kOutputCount) {
        return rightPoint(n, link, 0, laidOutOutputs(numberOutputValues), kValueStart, kValueSpan);
    }
    return bottomPoint(n, link, kRequestOutput, 1, kControlStart, kControlSpan);
}
