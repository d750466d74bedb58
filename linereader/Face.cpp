// The line reader's face: the file name, or the module's generic title while there is none.
#include "JLineTapObj.h"

void JLineTapObj::draw(JGraphics g, int x, int y, int w, int h) {
    const JRect whole(x, y, w, h);
    drawText(g, fileName.length() > 0 ? fileName : JString("TextFile"), whole);
}
