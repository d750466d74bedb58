// What the platform's socket calls have in common on every side.
#include "PlatformSockets.h"

#include "SocketAddressText.h"

namespace platform {

// One buffer is a gathered send of one piece.
int sendWithin(int handle, const char* buffer, int length, int timeoutMs, int flags) {
    if (length < 0) {
        return -1;
    }
    const SendPiece piece{buffer, static_cast<std::size_t>(length)};
    return sendAllWithin(handle, &piece, 1, timeoutMs, flags);
}

// host and port as getnameinfo gives them, joined as a URL writes them.
std::string joinedAddress(const char* host, const char* port) {
    const std::string name(host);
    return (name.find(':') != std::string::npos ? "[" + name + "]" : name) + ":" + port;
}

}  // namespace platform
