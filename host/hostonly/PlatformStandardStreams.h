// Standard input, output and error as a program started with any of them closed must still
// have them.
#pragma once

namespace platform {

// Opens the null device on each of the three standard descriptors that is not open, so that a
// program started with, say, standard input closed reads its end at once and never takes the
// next file or socket it opens for its input. Call it first in main, before anything opens a
// descriptor. False when the null device could not be opened.
bool openClosedStandardStreams();

}  // namespace platform
