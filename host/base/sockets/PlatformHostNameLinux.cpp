// The machine's host name on Linux: gethostname.
#include <unistd.h>

#include <climits>

#include "PlatformHostName.h"

namespace platform {

std::string machineHostName() {
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0) {
        return {};
    }
    return name;
}

}  // namespace platform
