// The host's drawing surface. JGraphics is a handle, copied by value, onto a JSurface that the
// host provides: a picture file in patchhost, a recording in tests.
#pragma once

#include <memory>
#include <string>

#include "JColor.h"
#include "JRect.h"

class JSurface {
public:
    virtual ~JSurface() = default;
    virtual void setColor(const JColor& color) = 0;
    virtual void fillRect(int x, int y, int w, int h) = 0;
    virtual void drawRect(int x, int y, int w, int h) = 0;
    virtual void drawLine(double x1, double y1, double x2, double y2) = 0;
    // Draws text fitted into box (shrunk or elided so that it stays inside).
    virtual void drawText(const std::string& text, const JRect& box) = 0;
};

class JGraphics : public JObject {
public:
    JGraphics() = default;  // draws nowhere
    explicit JGraphics(std::shared_ptr<JSurface> target) : surface(std::move(target)) {}
    const char* className() const override { return "JGraphics"; }
    JObject* clone() const override { return new JGraphics(*this); }

    void setJColor(const JColor& color);
    void fillRect(int x, int y, int w, int h);
    void drawRect(int x, int y, int w, int h);
    void drawLine(double x1, double y1, double x2, double y2);
    void drawText(const std::string& text, const JRect& box);

    JSurface* target() const { return surface.get(); }

private:
    std::shared_ptr<JSurface> surface;
};
