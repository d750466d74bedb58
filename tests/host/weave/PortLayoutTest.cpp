// Port layout: equal slots along a side from a start fraction over a span, ends for ports
// past the span, areas outside the outline.
#include <gtest/gtest.h>

#include "JModuleObj.h"

namespace {

// The trace message prints these as numbers, so "side 2" in a failure means Right.
enum Side { Left, Top, Right, Bottom };

// A side's length times span, divided by count, is one slot; the port's slot begins at length *
// start plus (port - first) slots. For Left with port 5, first 4, count 2, start 0.5 and span 0.5,
// a slot is 60 * 0.5 / 2 = 15, so port 5 begins at 30 + 15 = 45 and its middle is 52.5.
struct Case {
    Side side;
    int port, first, count;
    double start, span;
    JFRect area;  // with width 4 on a 100 x 60 module
    // The middle of the slot on the outline itself, so the depth of 4 does not enter into it.
    JFPoint point;
};

// 100 wide, 60 high.
const Case cases[] = {
    {Left, 0, 0, 3, 0, 1, {-4, 0, 4, 20}, {0, 10}},
    {Left, 2, 0, 3, 0, 1, {-4, 40, 4, 20}, {0, 50}},
    {Left, 7, 0, 3, 0, 1, {-4, 40, 4, 20}, {0, 50}},  // past the span: the last place
    {Left, -1, 0, 3, 0, 1, {-4, 0, 4, 20}, {0, 10}},  // before it: the first place
    {Left, 5, 4, 2, 0.5, 0.5, {-4, 45, 4, 15}, {0, 52.5}},
    {Top, 1, 0, 4, 0, 1, {25, -4, 25, 4}, {37.5, 0}},
    {Top, 3, 2, 2, 0.2, 0.6, {50, -4, 30, 4}, {65, 0}},
    {Right, 0, 0, 1, 0, 1, {100, 0, 4, 60}, {100, 30}},
    {Right, 1, 0, 2, 0, 0.5, {100, 15, 4, 15}, {100, 22.5}},
    {Bottom, 0, 0, 2, 0.5, 0.5, {50, 60, 25, 4}, {62.5, 60}},
    {Bottom, 9, 0, 0, 0, 1, {0, 60, 100, 4}, {50, 60}},  // no count: one slot
};

TEST(PortLayout, SlotsAlongEachSide) {
    JModuleObj module;
    // A corner away from the origin makes the checks fail if 300 or 200 leaks into a result.
    module.bounds = JRect(300, 200, 100, 60);  // places are relative to the corner
    // The point methods take a link, but the expected points follow from the slot numbers alone,
    // so one with null ends serves for every case.
    JLinkObj link(nullptr, 0, nullptr, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "side " << c.side << " port " << c.port << " first " << c.first
                                        << " count " << c.count);
        JFRect a;
        JFPoint p;
        switch (c.side) {
            case Left:
                a = module.leftArea(c.port, c.first, c.count, c.start, c.span, 4);
                p = module.leftPoint(c.port, link, c.first, c.count, c.start, c.span);
                break;
            case Top:
                a = module.topArea(c.port, c.first, c.count, c.start, c.span, 4);
                p = module.topPoint(c.port, link, c.first, c.count, c.start, c.span);
                break;
            case Right:
                a = module.rightArea(c.port, c.first, c.count, c.start, c.span, 4);
                p = module.rightPoint(c.port, link, c.first, c.count, c.start, c.span);
                break;
            case Bottom:
                a = module.bottomArea(c.port, c.first, c.count, c.start, c.span, 4);
                p = module.bottomPoint(c.port, link, c.first, c.count, c.start, c.span);
                break;
        }
        // Fractions such as 0.2 and 0.6 have no exact binary form, so the comparison allows for
        // rounding in the last places.
        EXPECT_DOUBLE_EQ(a.x, c.area.x);
        EXPECT_DOUBLE_EQ(a.y, c.area.y);
        EXPECT_DOUBLE_EQ(a.width, c.area.width);
        EXPECT_DOUBLE_EQ(a.height, c.area.height);
        EXPECT_DOUBLE_EQ(p.x, c.point.x);
        EXPECT_DOUBLE_EQ(p.y, c.point.y);
    }
}

TEST(PortLayout, DefaultPortsAreInputsLeftOutputsRight) {
    JModuleObj module;
    module.inputCount = 2;
    module.outputCount = 3;
    JLinkObj link(nullptr, 0, nullptr, 0);
    // The face numbers agree with Side above: 0 is Left and 2 is Right.
    EXPECT_EQ(module.inputFace(1), 0);
    EXPECT_EQ(module.outputFace(1), 2);
    // Two inputs split the height in halves, so input 1 begins halfway down.
    EXPECT_DOUBLE_EQ(module.inputArea(1).y, module.bounds.height / 2.0);
    EXPECT_DOUBLE_EQ(module.inputArea(1).width, JModuleObj::depth2);
    EXPECT_DOUBLE_EQ(module.outputPoint(2, link).x, module.bounds.width);
    // The last of three slots has its middle at (2 + 0.5) / 3 = 5/6 of the height.
    EXPECT_DOUBLE_EQ(module.outputPoint(2, link).y, module.bounds.height * 5 / 6.0);
}

}  // namespace
