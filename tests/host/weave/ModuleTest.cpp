// Module defaults: the host's properties, the default drawing, and copies outside a patch.
#include <gtest/gtest.h>

#include <memory>

#include "JModuleObj.h"
#include "JPatch.h"
#include "TestSupport.h"

namespace {

using testing_support::RecordingSurface;

// Two integer inputs, one string output; records the rectangle draw() is given.
class Faced : public JAddObj {
public:
    Faced() {
        inputCount = 2;
        outputCount = 1;
    }
    const char* className() const override { return "Faced"; }
    JObject* clone() const override { return new Faced(*this); }
    // The inputs keep the default type and the output is a string, which gives the paint test two
    // port colours to tell apart.
    int outputType(int n) override { return n == 0 ? JStringData::id : 0; }
    void draw(JGraphics, int x, int y, int w, int h) override { drawnAt = JRect(x, y, w, h); }
    // Still -1 after a paint would mean that draw() was never called.
    JRect drawnAt{-1, -1, -1, -1};
};

TEST(ModuleDefaults, PlaceIsTheOnlyProperty) {
    Faced module;
    module.bounds = JRect(3, 4, 120, 80);
    JArray list = module.getProperties();
    ASSERT_EQ(list.size(), 2);
    // A property of another class casts to null, so the assertion below has to stop the test
    // before x and y are dereferenced.
    auto* x = dynamic_cast<JIntegerProperty*>(list.at(0));
    auto* y = dynamic_cast<JIntegerProperty*>(list.at(1));
    ASSERT_TRUE(x && y);
    EXPECT_EQ(x->getName(), "x");
    EXPECT_EQ(x->value, 3);
    EXPECT_EQ(y->getName(), "y");
    EXPECT_EQ(y->value, 4);

    x->value = 30;
    EXPECT_TRUE(module.updateProperty(*x));
    EXPECT_EQ(module.bounds.x, 30);
    // A property the module does not know is answered with false and leaves bounds as the first
    // update made them: only x has moved, from 3 to 30.
    JStringProperty other("port", JString("80"));
    EXPECT_FALSE(module.updateProperty(other));
    EXPECT_EQ(module.bounds, JRect(30, 4, 120, 80));
}

TEST(ModuleDefaults, PaintDrawsOutlinePortsByTypeAndTheFace) {
    Faced module;
    module.bounds = JRect(10, 20, 100, 50);
    auto surface = std::make_shared<RecordingSurface>();
    JRegion region;
    module.paint(JGraphics(surface), 5, 7, region, 2.0);

    // The offset is added after scaling: x is 5 + 10 * 2 = 25, y is 7 + 20 * 2 = 47, and the size
    // doubles to 200 x 100.
    const JRect extent = module.getIExtent(5, 7, 2.0);
    EXPECT_EQ(extent, JRect(25, 47, 200, 100));
    EXPECT_EQ(module.drawnAt, extent);

    bool outlined = false;
    std::vector<JColor> portColours;
    // A port's colour is the one set last before its fillRect, so the calls must be walked in
    // recorded order.
    JColor current;
    for (const auto& call : surface->calls) {
        if (call.op == "setColor") {
            current = call.color;
        }
        if (call.op == "drawRect" && call.box == extent) {
            outlined = true;
        }
        if (call.op == "fillRect") {
            portColours.push_back(current);
            // Ports sit on the outline, outside it, scaled with the module.
            const bool left = call.box.x + call.box.width == extent.x;
            const bool right = call.box.x == extent.x + extent.width;
            EXPECT_TRUE(left || right) << call.box.x;
            // The two inputs share the height of 100, 50 each; the single output takes all of it.
            EXPECT_EQ(call.box.height, 100 / (left ? 2 : 1));
        }
    }
    EXPECT_TRUE(outlined);
    ASSERT_EQ(portColours.size(), 3u);
    EXPECT_EQ(portColours[0], portColours[1]);  // both integer inputs
    // Inputs are painted before outputs, so index 2 is the string output.
    EXPECT_FALSE(portColours[0] == portColours[2]);

    Faced nowhere;
    nowhere.paint(JGraphics(), 0, 0, region, 1.0);  // no surface: draws nowhere, still calls draw
    EXPECT_EQ(nowhere.drawnAt, JRect(0, 0, 120, 80));
}

TEST(ModuleDefaults, ACopyBelongsToNoPatch) {
    JPatch patch;
    JModuleObj* original = patch.addModule("a", std::make_unique<Faced>());
    original->bounds = JRect(1, 2, 3, 4);
    // clone() allocates a new object that the caller must free, while the patch keeps ownership of
    // the original.
    std::unique_ptr<JModuleObj> copy(static_cast<JModuleObj*>(original->clone()));
    EXPECT_EQ(copy->patch(), nullptr);
    EXPECT_EQ(copy->bounds, JRect(1, 2, 3, 4));
    EXPECT_EQ(copy->inputCount, 2);
    EXPECT_EQ(copy->inputSet(0).size(), 0);
    copy->broadcast(0);  // in no patch: nothing happens
    copy->repaint();
}

}  // namespace
