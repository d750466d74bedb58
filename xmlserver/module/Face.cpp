// XServer2's face: its title and configured port, and the status square that turns from red
// to green once a web client has been seen.
#include <cstdio>

#include "XServer2.h"

// The port shown is the setting, not that of a server already running.
void XServer2::draw(JGraphics g, int x, int y, int w, int h) {
    const JRect titleBand(x, y + h / 12, w, h / 3);
    const JRect portBand(x, y + h / 2, w, h / 3);
    drawText(g, JString("XML Server"), titleBand);

    char portText[32];
    std::snprintf(portText, sizeof portText, "port: %d", port.load());
    drawText(g, JString(portText), portBand);
}

// Host thread. clientSeen is written by the server thread, which asks for a repaint right
// after, so the square shows the new colour at that repaint at the latest.
void XServer2::paint(JGraphics g, double offsetX, double offsetY, JRegion& region, double scale) {
    JModuleObj::paint(g, offsetX, offsetY, region, scale);

    const JRect extent = getIExtent(offsetX, offsetY, scale);
    const int inset = depth2;
    // Too small a module has no room for the square beside its outline and ports.
    if (extent.width > 3 * inset && extent.height > 3 * inset) {
        g.setJColor(clientSeen ? JColor::green : JColor::red);
        g.fillRect(extent.x + inset, extent.y + inset, inset, inset);
    }
}
