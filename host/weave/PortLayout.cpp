// Places of ports along a module's sides: equal slots from a start fraction over a span.
#include <algorithm>

#include "JModuleObj.h"

namespace {

struct Slot {
    double offset;  // from the side's beginning, in canvas units
    double length;
};

// The slot of port among first .. first + count - 1 on a side of the given length. A port
// outside that range gets the nearest end slot; a count below one is taken as one.
Slot slotOf(int port, int first, int count, double start, double span, double sideLength) {
    const int slots = std::max(count, 1);
    const int index = std::clamp(port - first, 0, slots - 1);
    const double length = span * sideLength / slots;
    return {start * sideLength + index * length, length};
}

}  // namespace

JFRect JModuleObj::leftArea(int port, int first, int count, double start, double span, int width) {
    Slot s = slotOf(port, first, count, start, span, bounds.height);
    return JFRect(-width, s.offset, width, s.length);
}

JFRect JModuleObj::topArea(int port, int first, int count, double start, double span, int width) {
    Slot s = slotOf(port, first, count, start, span, bounds.width);
    return JFRect(s.offset, -width, s.length, width);
}

JFRect JModuleObj::rightArea(int port, int first, int count, double start, double span, int width) {
    Slot s = slotOf(port, first, count, start, span, bounds.height);
    return JFRect(bounds.width, s.offset, width, s.length);
}

JFRect JModuleObj::bottomArea(int port, int first, int count, double start, double span, int width) {
    Slot s = slotOf(port, first, count, start, span, bounds.width);
    return JFRect(s.offset, bounds.height, s.length, width);
}

// A link meets its port in the middle of the port's slot, on the outline.
JFPoint JModuleObj::leftPoint(int port, JLinkObj&, int first, int count, double start, double span) {
    Slot s = slotOf(port, first, count, start, span, bounds.height);
    return JFPoint(0, s.offset + s.length / 2);
}

JFPoint JModuleObj::topPoint(int port, JLinkObj&, int first, int count, double start, double span) {
    Slot s = slotOf(port, first, count, start, span, bounds.width);
    return JFPoint(s.offset + s.length / 2, 0);
}

JFPoint JModuleObj::rightPoint(int port, JLinkObj&, int first, int count, double start, double span) {
    Slot s = slotOf(port, first, count, start, span, bounds.height);
    return JFPoint(bounds.width, s.offset + s.length / 2);
}

JFPoint JModuleObj::bottomPoint(int port, JLinkObj&, int first, int count, double start, double span) {
    Slot s = slotOf(port, first, count, start, span, bounds.width);
    return JFPoint(s.offset + s.length / 2, bounds.height);
}
