// The picture of a patch: every module as it paints itself (outline, ports coloured by type,
// face), the links between them in their type's colour, the modules' names and a legend.
#pragma once

#include <string>

#include "JGraphics.h"
#include "JPatch.h"

// Free space around the modules, in pixels: room for the names above them, the port labels
// beside them and the legend below.
constexpr int kPictureMargin = 90;
constexpr int kPictureTopMargin = 40;
constexpr int kPictureBottomMargin = 70;

// Canvas size and where the canvas origin lands in it: modules are painted with
// getIExtent(offsetX, offsetY, 1), so the leftmost module starts kPictureMargin pixels in and
// the topmost kPictureTopMargin pixels down.
struct PictureFrame {
    int width = 0;
    int height = 0;
    double offsetX = 0;
    double offsetY = 0;
};
// Host thread.
PictureFrame pictureFrame(JPatch& patch);

// Host thread. Paints the patch into g within frame.
void drawPatch(JPatch& patch, JGraphics& g, const PictureFrame& frame);

// Host thread. Sizes the modules for their ports (fitModuleSize), then writes the picture to
// path, a PNG or an SVG by its extension. Returns "" or a line saying why nothing was written.
std::string renderPatch(JPatch& patch, const std::string& path);
