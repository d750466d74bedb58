// The name this machine gives itself on the network.
#pragma once

#include <string>

namespace platform {

// The machine's host name as the system holds it ("studio" or "studio.example.org"); "" when
// the system does not say.
std::string machineHostName();

}  // namespace platform
