// The host's colours.
#pragma once

#include "JObject.h"

// Holds a colour as three ints that are compared by value and kept as given, without clamping; a
// default-constructed colour is 0, 0, 0.
class JColor : public JObject {
public:
    JColor() = default;
    JColor(int r, int g, int b) : red_(r), green_(g), blue_(b) {}
    const char* className() const override { return "JColor"; }
    JObject* clone() const override { return new JColor(*this); }

    int getRed() const { return red_; }
    int getGreen() const { return green_; }
    int getBlue() const { return blue_; }
    bool operator==(const JColor& o) const {
        return red_ == o.red_ && green_ == o.green_ && blue_ == o.blue_;
    }

    // Declared without a value because the class is still incomplete here; each needs exactly one
    // definition outside it.
    static const JColor red;
    static const JColor green;
    static const JColor black;
    static const JColor white;
    static const JColor gray;

private:
    int red_ = 0, green_ = 0, blue_ = 0;
};
