// Fractional rectangles and points of the port layout, and the repaint region.
#pragma once

#include "JObject.h"

class JFRect : public JObject {
public:
    JFRect() = default;
    JFRect(double x_, double y_, double w, double h) : x(x_), y(y_), width(w), height(h) {}
    const char* className() const override { return "JFRect"; }
    JObject* clone() const override { return new JFRect(*this); }
    double x = 0, y = 0, width = 0, height = 0;
};

class JFPoint : public JObject {
public:
    JFPoint() = default;
    JFPoint(double x_, double y_) : x(x_), y(y_) {}
    const char* className() const override { return "JFPoint"; }
    JObject* clone() const override { return new JFPoint(*this); }
    double x = 0, y = 0;
};

// The part of the canvas being repainted; the host paints whole modules, so it carries nothing.
class JRegion : public JObject {
public:
    const char* className() const override { return "JRegion"; }
    JObject* clone() const override { return new JRegion(*this); }
};
