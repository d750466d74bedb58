// Module sizes from their port layouts: grown until the ports are apart, capped, never shrunk.
#include <gtest/gtest.h>

#include "PatchLayout.h"

namespace {

// Inputs on the left whose places are a given fraction of the side; the default outputs.
class Crowded : public JAddObj {
public:
    Crowded(int inputs, double span) : placeSpan(span) { inputCount = inputs; }
    const char* className() const override { return "Crowded"; }
    JObject* clone() const override { return new Crowded(*this); }
    JFRect inputArea(int n) override { return leftArea(n, 0, inputCount, 0, placeSpan, depth2); }
    double placeSpan;
};

TEST(PatchLayoutTest, ModulesGrowUntilTheirPortsAreApartUpToTheCap) {
    struct Case {
        const char* what;
        int inputs;
        double span;
        int height;  // expected, from the default 80
    } cases[] = {
        {"room enough", 4, 1, 80},
        {"300 inputs", 300, 1, 900},
        {"a place too small to measure", 2, 1e-12, 6000},  // the cap
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Crowded module(c.inputs, c.span);
        fitModuleSize(module);
        EXPECT_EQ(module.bounds.width, 140);  // the narrowest module
        EXPECT_EQ(module.bounds.height, c.height);
        fitModuleSize(module);  // a second fit changes nothing
        EXPECT_EQ(module.bounds.height, c.height);
    }
}

}  // namespace
