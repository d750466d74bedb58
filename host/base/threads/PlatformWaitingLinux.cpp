// Waiting on several descriptors with poll.
#include "PlatformWaiting.h"

#include <poll.h>

#include <cerrno>
#include <cstddef>
#include <vector>

namespace platform {

int waitForAny(const int* descriptors, bool* ready, int count, int timeoutMs) {
    pollfd watched[8];
    std::vector<pollfd> more;
    pollfd* set = watched;
    if (count > 8) {
        more.resize(static_cast<std::size_t>(count));
        set = more.data();
    }
    for (int i = 0; i < count; ++i) {
        set[i] = {descriptors[i], POLLIN, 0};
    }
    int got;
    while ((got = ::poll(set, static_cast<nfds_t>(count), timeoutMs)) < 0 && errno == EINTR) {
    }
    for (int i = 0; i < count; ++i) {
        // POLLNVAL too: a descriptor that is not open would wake every poll at once, for ever;
        // reading it fails, which the reader takes as its end.
        ready[i] = got > 0 && (set[i].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
    }
    return got;
}

}  // namespace platform
