// The ports of XServer2: tags, types, sides, places, and one link per input.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "JException.h"
#include "JPatch.h"
#include "ServerTestSupport.h"
#include "SettingsForTests.h"
#include "XServer2.h"

namespace {

const int kInt = JIntegerData::id;
const int kReal = JRealData::id;
const int kString = JStringData::id;

struct PortCase {
    int n;
    const char* tag;
    int type;
    int face;
};

TEST(XServer2Ports, InputTagsTypesAndFaces) {
    const PortCase cases[] = {
        {0, "readInput", kInt, 1},
        {1, "templateText", kString, 1},
        {2, "int_0", kInt, 0},
        {7, "int_5", kInt, 0},
        {101, "int_99", kInt, 0},
        {102, "real_0", kReal, 0},
        {201, "real_99", kReal, 0},
        {202, "string_0", kString, 0},
        {301, "string_99", kString, 0},
        {302, "", kString, 0},
        {-1, "", kInt, 1},
    };
    XServer2 module;
    for (const PortCase& c : cases) {
        SCOPED_TRACE("input " + std::to_string(c.n));
        EXPECT_EQ(module.inputTag(c.n).str(), c.tag);
        EXPECT_EQ(module.inputType(c.n), c.type);
        EXPECT_EQ(module.inputFace(c.n), c.face);
    }
}

TEST(XServer2Ports, OutputTagsTypesAndFaces) {
    const PortCase cases[] = {
        {0, "int_0", kInt, 2},          {1, "real_0", kReal, 2},  {2, "string_0", kString, 2},
        {3, "int_1", kInt, 2},          {15, "int_5", kInt, 2},   {16, "real_5", kReal, 2},
        {17, "string_5", kString, 2},   {297, "int_99", kInt, 2}, {298, "real_99", kReal, 2},
        {299, "string_99", kString, 2}, {300, "", kInt, 3},       {301, "", kReal, 3},
    };
    XServer2 module;
    for (const PortCase& c : cases) {
        SCOPED_TRACE("output " + std::to_string(c.n));
        EXPECT_EQ(module.outputTag(c.n).str(), c.tag);
        EXPECT_EQ(module.outputType(c.n), c.type);
        EXPECT_EQ(module.outputFace(c.n), c.face);
    }
}

TEST(XServer2Ports, EveryDeclaredPortHasATag) {
    XServer2 module;
    for (int n = 0; n < module.inputCount; ++n) {
        EXPECT_FALSE(module.inputTag(n).str().empty()) << "input " << n;
    }
    for (int n = 0; n < module.outputCount; ++n) {
        EXPECT_FALSE(module.outputTag(n).str().empty()) << "output " << n;
    }
}

// Where a port sits: side, and the fractions of the side where its slot begins and how long
// it is. The module is 120 wide and 80 high, so the numbers are easy to check by hand.
struct PlaceCase {
    const char* what;
    bool input;
    int n;
    int numberOutputValues;
    JFRect area;
    JFPoint point;
};

TEST(XServer2Ports, AreasAndPoints) {
    constexpr double kValueSlot = 0.8 * 80 / 300;  // 300 value inputs on the left
    const PlaceCase cases[] = {
        // The two control inputs share the middle half of the top side.
        {"readInput", true, 0, 1, {30, -6, 30, 6}, {45, 0}},
        {"templateText", true, 1, 1, {60, -6, 30, 6}, {75, 0}},
        // The value inputs share the left side from a tenth over eight tenths.
        {"int_0", true, 2, 1, {-6, 8, 6, kValueSlot}, {0, 8 + kValueSlot / 2}},
        {"string_99", true, 301, 1, {-6, 8 + 299 * kValueSlot, 6, kValueSlot}, {0, 8 + 299.5 * kValueSlot}},
        // One value index laid out: three places on the right side.
        {"int_0, one value", false, 0, 1, {120, 8, 6, 64.0 / 3}, {120, 8 + 32.0 / 3}},
        {"string_0, one value", false, 2, 1, {120, 8 + 128.0 / 3, 6, 64.0 / 3}, {120, 8 + 160.0 / 3}},
        // One hundred: 300 places, the first outputs crowd into the top.
        {"string_0, 100 values",
         false,
         2,
         100,
         {120, 8 + 2 * kValueSlot, 6, kValueSlot},
         {120, 8 + 2.5 * kValueSlot}},
        {"string_99, 100 values",
         false,
         299,
         100,
         {120, 8 + 299 * kValueSlot, 6, kValueSlot},
         {120, 8 + 299.5 * kValueSlot}},
        // Whatever value was restored: 250 gives 750 places, the 300 outputs fill the top.
        {"int_0, 250 values", false, 0, 250, {120, 8, 6, 64.0 / 750}, {120, 8 + 32.0 / 750}},
        {"string_99, 250 values",
         false,
         299,
         250,
         {120, 8 + 299 * 64.0 / 750, 6, 64.0 / 750},
         {120, 8 + 299.5 * 64.0 / 750}},
        // The widest setting overflows nothing; one below one is laid out as one place.
        {"int_1, widest setting",
         false,
         3,
         2147483647,
         {120, 8 + 3 * 64.0 / 2147483647, 6, 64.0 / 2147483647},
         {120, 8 + 3.5 * 64.0 / 2147483647}},
        {"real_0, setting 0", false, 1, 0, {120, 8, 6, 64}, {120, 40}},
    };
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(c.what);
        XServer2 module;
        SettingsForTests::set(module.numberOutputValues, c.numberOutputValues);
        JLinkObj link(nullptr, 0, &module, c.n);
        JFRect area = c.input ? module.inputArea(c.n) : module.outputArea(c.n);
        JFPoint point = c.input ? module.inputPoint(c.n, link) : module.outputPoint(c.n, link);
        EXPECT_DOUBLE_EQ(area.x, c.area.x);
        EXPECT_DOUBLE_EQ(area.y, c.area.y);
        EXPECT_DOUBLE_EQ(area.width, c.area.width);
        EXPECT_DOUBLE_EQ(area.height, c.area.height);
        EXPECT_DOUBLE_EQ(point.x, c.point.x);
        EXPECT_DOUBLE_EQ(point.y, c.point.y);
    }
}

// Output 300 is announced after each chunk of request data; it would sit alone on the bottom.
TEST(XServer2Ports, RequestOutputPointIsOnTheBottom) {
    XServer2 module;
    JLinkObj link(nullptr, 300, nullptr, 0);
    JFPoint point = module.outputPoint(300, link);
    EXPECT_DOUBLE_EQ(point.x, 60);
    EXPECT_DOUBLE_EQ(point.y, 80);
}

TEST(XServer2Ports, EveryInputTakesOneLink) {
    JPatch patch;
    auto* source = static_cast<XServer2*>(patch.addModule("a", std::make_unique<XServer2>()));
    auto* target = static_cast<XServer2*>(patch.addModule("b", std::make_unique<XServer2>()));
    EXPECT_TRUE(target->inputAllowed(5));

    patch.connect(source, 0, target, 5);  // int_0 to int_3
    EXPECT_FALSE(target->inputAllowed(5));
    EXPECT_TRUE(target->inputAllowed(4));
    EXPECT_TRUE(target->inputAllowed(6));

    JException* refused = nullptr;
    try {
        patch.connect(source, 3, target, 5);
    } catch (JException* e) {
        refused = e;
    }
    ASSERT_NE(refused, nullptr) << "a second link at input 5 was taken";
    delete refused;

    // An output keeps the host's rule and takes several links.
    EXPECT_NO_THROW(patch.connect(source, 0, target, 6));
}

}  // namespace
