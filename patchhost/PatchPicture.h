// The picture of a patch: every module as it paints itself (outline, ports coloured by type,
// face), the wires of the links in their type's colour, the modules' names, the linked ports'
// tags and a legend.
#pragma once

#include <string>

#include "JGraphics.h"
#include "JPatch.h"
#include "PictureLayout.h"

// Host thread. The frame of the picture that renderPatch would draw of the patch as it is.
PictureFrame pictureFrame(JPatch& patch);

// Host thread. Paints the laid out patch into g.
void drawPatch(const PictureLayout& layout, JGraphics& g);

// Host thread. Sizes the modules for their ports (fitModuleSize), then writes the picture to
// path, a PNG or an SVG by its extension. Returns "" or a line saying why nothing was written.
std::string renderPatch(JPatch& patch, const std::string& path);
