// Header lines read out of the request text the server keeps, and the host names in the
// values of Host and Origin. Pure text functions: no request is changed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace request_headers {

// The value of the first header line called name (in any case), without the blanks around it;
// nullopt when there is none. Header lines are the lines after the request line, ended by a
// carriage return or a line feed; "Name: value" with no blank before the colon.
std::optional<std::string_view> find(std::string_view text, std::string_view name);

// True when text holds the blank line that ends the header lines (the request line counts as
// no header line, so "GET / HTTP/1.0\r\n\r\n" has it and "GET / HTTP/1.0\r\n" has not).
bool headerBlockEnds(std::string_view text);

// The host name of a Host value, lower-cased and without its port: "LocalHost:8080" gives
// "localhost", "[::1]:80" gives "[::1]".
std::string hostName(std::string_view value);

// The port of a Host value, as written after the name: "LocalHost:8080" and "[::1]:8080" give
// "8080"; empty when it names none.
std::string_view hostPort(std::string_view value);

// The host name of an Origin value ("scheme://host[:port]") as hostName gives it; empty for
// "null" and for a value that names no host.
std::string originHost(std::string_view origin);

// Whether an Origin names the host and port that a Host value names: the same name in any
// case, and the same port, where a port left out is the default one of the origin's scheme
// (80 for http, 443 for https; no other scheme names this server).
bool originMatchesHost(std::string_view origin, std::string_view hostValue);

bool equalIgnoringCase(std::string_view a, std::string_view b);

}  // namespace request_headers
