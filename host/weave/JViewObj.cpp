// A module's view: its rectangle on the canvas and the default drawing of outline, ports and face.
#include <algorithm>
#include <cmath>

#include "JModuleObj.h"

namespace {

// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
int pixels(double value) { return static_cast<int>(std::lround(value)); }

void fillPort(JGraphics& g, const JRect& module, const JFRect& area, double scale, int typeCode) {
    g.setJColor(typeColor(typeCode));
    // area counts from the module's corner in unscaled units, while module is already in pixels,
    // so only area is scaled. At least one pixel is drawn each way: a width of 4 at scale 0.1
    // rounds to 0 and becomes 1.
    g.fillRect(module.x + pixels(area.x * scale), module.y + pixels(area.y * scale),
               std::max(1, pixels(area.width * scale)), std::max(1, pixels(area.height * scale)));
}

}  // namespace

JColor typeColor(int typeCode) {
    if (typeCode == JIntegerData::id) {
        return JColor(0, 90, 220);
    }
    if (typeCode == JRealData::id) {
        return JColor(0, 160, 60);
    }
    if (typeCode == JStringData::id) {
        return JColor(220, 120, 0);
    }
    return JColor::gray;
}

void JViewObj::reset() {}
void JViewObj::close() {}

JRect JViewObj::getIExtent(double offsetX, double offsetY, double scale) {
    // Scaling comes before the offset, which is therefore in pixels. Place and size round
    // separately: x 3 and width 3 at scale 1.5 without offset give 5 and 5, a right edge of 10
    // rather than 9.
    return JRect(pixels(bounds.x * scale + offsetX), pixels(bounds.y * scale + offsetY),
                 pixels(bounds.width * scale), pixels(bounds.height * scale));
}

void JViewObj::paint(JGraphics g, double offsetX, double offsetY, JRegion&, double scale) {
    const JRect r = getIExtent(offsetX, offsetY, scale);
    g.setJColor(JColor::black);
    g.drawRect(r.x, r.y, r.width, r.height);

    // A view that is no module has no ports or face, so it ends with the outline.
    auto* module = dynamic_cast<JModuleObj*>(this);
    if (!module) {
        return;
    }
    for (int n = 0; n < module->inputCount; ++n) {
        fillPort(g, r, module->inputArea(n), scale, module->inputType(n));
    }
    for (int n = 0; n < module->outputCount; ++n) {
        fillPort(g, r, module->outputArea(n), scale, module->outputType(n));
    }
    // fillPort leaves its port's colour set; draw must start from black.
    g.setJColor(JColor::black);
    module->draw(g, r.x, r.y, r.width, r.height);
}
