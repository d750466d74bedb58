// The standard streams on Windows: the console input is read through the standard input
// handle, which no file opened later takes over, so nothing needs reopening.
#include "PlatformStandardStreams.h"

namespace platform {

bool openClosedStandardStreams() { return true; }

}  // namespace platform
