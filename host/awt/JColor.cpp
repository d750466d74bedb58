// The host's named colours.
#include "JColor.h"

// Defines shared colour constants, each from its red, green and blue parts.
const JColor JColor::red(255, 0, 0);
const JColor JColor::green(0, 255, 0);
const JColor JColor::black(0, 0, 0);
const JColor JColor::white(255, 255, 255);
const JColor JColor::gray(128, 128, 128);
