// The service manager's notification socket on Windows: there is none (a Windows service talks
// to its manager through the service control API instead), so the socket is never connected.
#include "PlatformServiceManager.h"

namespace platform {

ServiceManagerSocket::ServiceManagerSocket() = default;

ServiceManagerSocket::~ServiceManagerSocket() = default;

bool ServiceManagerSocket::send(const std::string&) { return false; }

}  // namespace platform
