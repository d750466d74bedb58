// Checking the address that the host's listeners bind to (JServerSocket::setBindAddress) before
// any server starts, so that a mistyped one is refused at once rather than by each server.
#pragma once

#include <string>

// "" when address is an IPv4 or IPv6 literal that a listener of this machine can be bound to,
// otherwise why not ("\"10.0.0.999\" is no IPv4 or IPv6 address", "... is no address of this
// machine: Cannot assign requested address"). Binds a socket to a port the system picks and
// closes it again.
std::string bindAddressProblem(const std::string& address);
