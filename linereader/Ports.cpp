// The line reader's ports: the file name on the left, enabled and tick on top, the text on the
// right and the open flag at the bottom.
#include "JLineTapObj.h"

namespace {
// The lone ports of a side sit over its value span; the two controls share the top's control
// span.
using port_places::kAreaWidth;
using port_places::kControlSpan;
using port_places::kControlStart;
constexpr double kLoneStart = port_places::kValueStart;
constexpr double kLoneSpan = port_places::kValueSpan;
// The top side's inputs must have consecutive numbers: the top helpers get the first number and a
// count, here 1 and 2, which covers enabled (1) and tick (2).
constexpr int kFirstControl = JLineTapObj::kEnabledInput;
constexpr int kControlCount = 2;
}  // namespace

JString JLineTapObj::inputTag(int n) {
    switch (n) {
        case kFileNameInput:
            return JString("filename");
        case kEnabledInput:
            return JString("enabled");
        case kTickInput:
            return JString("tick");
        default:
            // Numbers outside 0 to 2 are left to the base class, as in the other tag and type
            // methods.
            return JModuleObj::inputTag(n);
    }
}

JString JLineTapObj::outputTag(int n) {
    switch (n) {
        case kTextOutput:
            return JString("text");
        case kFileIsOpenOutput:
            return JString("file_is_open");
        default:
            return JModuleObj::outputTag(n);
    }
}

int JLineTapObj::inputType(int n) {
    switch (n) {
        case kFileNameInput:
            return JStringData::id;
        case kEnabledInput:
        // Both controls carry integers, matching the int members enabled and tick.
        case kTickInput:
            return JIntegerData::id;
        default:
            return JModuleObj::inputType(n);
    }
}

int JLineTapObj::outputType(int n) {
    switch (n) {
        case kTextOutput:
            return JStringData::id;
        case kFileIsOpenOutput:
            return JIntegerData::id;
        default:
            return JModuleObj::outputType(n);
    }
}

// Answered from the input's current links, not from a flag, so an input is free again as soon as
// its set is empty.
bool JLineTapObj::inputAllowed(int n) { return inputSet(n).size() == 0; }

JFRect JLineTapObj::inputArea(int n) {
    if (n == kFileNameInput) {
        return leftArea(n, kFileNameInput, 1, kLoneStart, kLoneSpan, kAreaWidth);
    }
    // Every number but 0 lands here, with no fallback to the base. An input added on another side
    // needs its own branch here, in inputFace and in inputPoint.
    return topArea(n, kFirstControl, kControlCount, kControlStart, kControlSpan, kAreaWidth);
}

JFRect JLineTapObj::outputArea(int n) {
    if (n == kTextOutput) {
        return rightArea(n, kTextOutput, 1, kLoneStart, kLoneSpan, kAreaWidth);
    }
    return bottomArea(n, kFileIsOpenOutput, 1, kLoneStart, kLoneSpan, kAreaWidth);
}

// Makes the same choice of side as inputArea and inputPoint; the three must change together, or a
// link would leave from a side where its port is not.
int JLineTapObj::inputFace(int n) { return n == kFileNameInput ? kLeftSide : kTopSide; }

int JLineTapObj::outputFace(int n) { return n == kTextOutput ? kRightSide : kBottomSide; }

// Passes the same first number, count, start and span as inputArea, so that a link's end and its
// port's area are worked out from the same layout.
JFPoint JLineTapObj::inputPoint(int n, JLinkObj& link) {
    if (n == kFileNameInput) {
        return leftPoint(n, link, kFileNameInput, 1, kLoneStart, kLoneSpan);
    }
    return topPoint(n, link, kFirstControl, kControlCount, kControlStart, kControlSpan);
}

JFPoint JLineTapObj::outputPoint(int n, JLinkObj& link) {
    if (n == kTextOutput) {
        return rightPoint(n, link, kTextOutput, 1, kLoneStart, kLoneSpan);
    }
    return bottomPoint(n, link, kFileIsOpenOutput, 1, kLoneStart, kLoneSpan);
}
