// SCAFFOLD: replaced by the module's face.
#include "XServer2.h"
void XServer2::draw(JGraphics, int, int, int, int) {}
void XServer2::paint(JGraphics g, double a, double b, JRegion& r, double c) { JModuleObj::paint(g, a, b, r, c); }
