// Where modules sit on the canvas and how big they are: sizes that keep every port apart, and a
// simple placement for modules the patch file gives no place.
#pragma once

#include <vector>

#include "JPatch.h"

// Smallest distance, in pixels, between neighbouring port places on a side; with 300 inputs on
// one side this makes a tall module, but one whose ports can still be told apart.
constexpr double kMinPortPitch = 3.0;
// No module is made narrower than this, so that its face text has room.
constexpr int kMinModuleWidth = 140;
// Sizes are capped so that a module with absurd port counts still gives a picture.
constexpr int kMaxModuleSide = 6000;

// Grows module.bounds (never shrinks it) until every port place on each side, as the module's
// own inputArea/outputArea lay it out, is at least kMinPortPitch long. Keeps its place.
void fitModuleSize(JModuleObj& module);

// The module's outline on the canvas and around it the marks of its ports (which reach out of
// the outline), in whole pixels.
JRect footprintOf(JModuleObj& module);

// Places the given modules in columns by their depth in the link graph (a module fed by no
// link in column 0, a module fed from column k in column k + 1), to the right of every module
// that already has a place. Within a column each module sits level with the ports that feed
// it, as far as the modules above it leave room.
void placeModules(JPatch& patch, const std::vector<JModuleObj*>& unplaced);
