// Private to base: socket addresses written as lines show them.
#pragma once

#include <string>

namespace platform {

// "127.0.0.1:52344", "[::1]:52344": host and port as getnameinfo writes them, an IPv6 host in
// brackets.
std::string joinedAddress(const char* host, const char* port);

}  // namespace platform
