// Picture files (PNG or SVG) drawn through the host's graphics, for "render".
#pragma once

#include <functional>
#include <string>

#include "JGraphics.h"

// Host thread. Makes a picture file of width x height pixels, a PNG or an SVG by the path's
// extension (".png" or ".svg", in any case), lets draw paint it, and writes it. Returns "" on
// success, otherwise a line saying why no picture was written (a picture library that cannot
// be loaded included).
std::string drawPictureFile(const std::string& path, int width, int height,
                            const std::function<void(JGraphics&)>& draw);

// Frees the font caches that the drawing keeps for the life of the process, so that a leak
// checker sees none at exit. Call it once, when no more drawing follows.
void releasePictureCaches();
