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

// The host name of an Origin value ("scheme://host[:port]") as hostName gives it; empty for
// "null" and for a value that names no host.
std::string originHost(std::string_view origin);

bool equalIgnoringCase(std::string_view a, std::string_view b);

}  // namespace request_headers
