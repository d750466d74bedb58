// The host's integer rectangle.
#pragma once

#include "JObject.h"

// Keeps position and size in four public integers that equality compares one by one; nothing
// checks them, so a negative width stays as given.
class JRect : public JObject {
public:
    JRect() = default;
    JRect(int x_, int y_, int w, int h) : x(x_), y(y_), width(w), height(h) {}
    const char* className() const override { return "JRect"; }
    JObject* clone() const override { return new JRect(*this); }
    bool operator==(const JRect& o) const {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }

    int x = 0, y = 0, width = 0, height = 0;
};
