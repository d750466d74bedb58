// The stored content every add-on module starts with: its place on the canvas.
#include "JModuleObj.h"
#include "JPersistence.h"

void JAddObj::writeContent(JOutputStream& out) {
    JModuleObj::writeContent(out);
    putInteger(out, "x", bounds.x);
    putInteger(out, "y", bounds.y);
}

// A missing key keeps the current value.
void JAddObj::readContent(JDictionary& in) {
    JModuleObj::readContent(in);
    bounds.x = getInteger(in, "x", bounds.x);
    bounds.y = getInteger(in, "y", bounds.y);
}
