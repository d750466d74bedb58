// What the platform's socket calls have in common on every side.
#include "PlatformSockets.h"

namespace platform {

// One buffer is a gathered send of one piece.
int sendWithin(int handle, const char* buffer, int length, int timeoutMs, int flags) {
    if (length < 0) {
        return -1;
    }
    const SendPiece piece{buffer, static_cast<std::size_t>(length)};
    return sendAllWithin(handle, &piece, 1, timeoutMs, flags);
}

}  // namespace platform
