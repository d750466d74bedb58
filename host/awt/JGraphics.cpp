// JGraphics forwards each drawing call to its surface; without one it draws nowhere.
#include "JGraphics.h"

// Passes colours, shapes and text straight on with coordinates unchecked and stores no colour
// itself, so a colour set while there is no surface is lost, not applied to a surface attached
// later.
void JGraphics::setJColor(const JColor& color) {
    if (surface) {
        surface->setColor(color);
    }
}

void JGraphics::fillRect(int x, int y, int w, int h) {
    if (surface) {
        surface->fillRect(x, y, w, h);
    }
}

void JGraphics::drawRect(int x, int y, int w, int h) {
    if (surface) {
        surface->drawRect(x, y, w, h);
    }
}

void JGraphics::drawLine(double x1, double y1, double x2, double y2) {
    if (surface) {
        surface->drawLine(x1, y1, x2, y2);
    }
}

void JGraphics::drawText(const std::string& text, const JRect& box) {
    if (surface) {
        surface->drawText(text, box);
    }
}
