// Linux only, private to base: what a file that is there but is no regular file is, in the
// words of the refusals ("a FIFO", "a directory", ...).
#pragma once

#include <sys/stat.h>

namespace platform {

const char* kindOfFile(mode_t mode);

}  // namespace platform
