// Which requests the server serves. A browser sends the requests of every page the user has
// open, so a page of another site could read values (by a name of its own that it has made
// point at this machine) or set them (with a plain link or image). Browsers name the host
// they meant (Host) and, for a request that one site makes of another, the site it comes from
// (Origin, Sec-Fetch-Site); other programs send none of these, or only a Host, and are served
// as before.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "HeaderScan.h"

// The host names a request may name, the origins a set request may come from, and the key it
// must carry.
class AllowedHosts {
public:
    // localhost, 127.0.0.1, [::1], bindAddress unless it is a wildcard, and names. Under a
    // wildcard bind address (the server meant for every address this machine has) also every
    // IP address written out and machineNames (the machine's own host names), but no other
    // name: a name of another's making may point at this machine. origins are allowed besides
    // a set request's own host and port. setKey, when not empty, must be an item "key=" +
    // setKey of a set request's query.
    AllowedHosts(std::string_view bindAddress, const std::vector<std::string>& names,
                 std::vector<std::string> origins, std::string setKey = {},
                 const std::vector<std::string>& machineNames = {});
    // From the host's settings: the sockets' bind address, the allowed hosts and origins, the
    // key for set requests, the machine's names.
    static AllowedHosts fromHostSettings();

    // name as request_headers::hostName gives it.
    bool hostAllowed(std::string_view name) const;
    // An Origin value that is one of the allowed origins (in any case, with or without a final
    // "/"); "null" too when it was given.
    bool originListed(std::string_view origin) const;
    // The set request path carries the key, or none is needed. Takes as long whatever part of
    // the key a wrong one shares with it.
    bool keyCarried(std::string_view path) const;
    bool keyInForce() const { return !key.empty(); }

private:
    bool allowsAddresses = false;        // every IP address written out (a wildcard bind)
    std::vector<std::string> hostNames;  // lower-case, IPv6 literals in brackets
    std::vector<std::string> listedOrigins;
    std::string key;
};

enum class RequestVerdict {
    serve,
    hostRefused,
    crossSiteRefused,
    keyRequired,
    setTooLong,     // a set request whose path does not end within the text kept of it
    headTooLong,    // the reading's own: the request's end did not come within its limit
    tooManyPieces,  // the reading's own: the request was not complete within the receive limit
};

// What a request may get, from its path; pathCut, whether the path ran past the text kept of
// the request; headers, its header lines up to its end, or as far as they came for a request
// cut before it (a line that was still arriving counts as it stands). A Host or Origin value too
// long to be kept names nothing that is allowed. A set request's Origin, when it has one, must
// name its Host's host and port, or be listed. A set request must carry the key, when there is
// one, whatever else it is.
RequestVerdict judgeRequest(std::string_view path, bool pathCut, const HeaderScan& headers,
                            const AllowedHosts& allowed);

// The bare reply to a refused request; empty for serve.
std::string_view refusalText(RequestVerdict verdict);
