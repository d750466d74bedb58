// Whether a host name is an IP address written out, as a browser writes one in a Host header:
// IPv4 in its four decimal parts, IPv6 in brackets. Strict, so that a name which only begins
// like an address ("127.0.0.1.evil.example") is no address.
#pragma once

#include <string_view>

namespace ip_literal {

// "192.168.1.5": four parts of one to three digits, each at most 255, none with a leading zero.
bool isIpv4(std::string_view text);
// "fe80::1", "::ffff:192.0.2.1": eight groups of one to four hex digits, or fewer with one "::"
// standing for at least one group of zeros; the last two groups may be written as IPv4. No zone.
bool isIpv6(std::string_view text);
// A host name as request_headers::hostName gives it (no port): IPv4, or IPv6 in brackets.
bool isHostLiteral(std::string_view name);

}  // namespace ip_literal
