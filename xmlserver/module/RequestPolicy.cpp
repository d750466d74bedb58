#include "RequestPolicy.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "IpLiteral.h"
#include "JServerAdmission.h"
#include "JSocket.h"
#include "KeyMasking.h"
#include "RequestHeaders.h"
#include "RequestNotes.h"
#include "XServer2.h"

namespace {

constexpr std::string_view kHostRefused = "request refused: host not allowed";
constexpr std::string_view kCrossSiteRefused = "values not set: cross-site request refused";
constexpr std::string_view kKeyRequired = "values not set: key required";
constexpr std::string_view kSetTooLong = "values not set: request too long";
constexpr std::string_view kHeadTooLong = "request refused: header lines too long";
constexpr std::string_view kTooManyPieces = "request refused: sent in too many pieces";

// Equal texts, compared in a time that depends on their lengths only.
bool sameInConstantTime(std::string_view a, std::string_view b) {
    unsigned char differ = a.size() == b.size() ? 0 : 1;
    for (std::size_t i = 0; i < a.size(); ++i) {
        differ |= static_cast<unsigned char>(a[i] ^ b[i % (b.empty() ? 1 : b.size())]);
    }
    return differ == 0 && !b.empty();
}

// "0.0.0.0", "::" and the other spellings of the IPv6 wildcard.
bool isWildcard(std::string_view address) {
    if (address == "0.0.0.0") {
        return true;
    }
    return address.find(':') != std::string_view::npos &&
           address.find_first_not_of("0:") == std::string_view::npos;
}

// A name as a Host value writes it: lower-case, an IPv6 literal in brackets.
std::string asHostName(std::string_view name) {
    if (name.find(':') != std::string_view::npos && !name.starts_with('[')) {
        return request_headers::hostName("[" + std::string(name) + "]");
    }
    return request_headers::hostName(name);
}

std::string_view withoutFinalSlash(std::string_view origin) {
    return origin.ends_with('/') ? origin.substr(0, origin.size() - 1) : origin;
}

}  // namespace

AllowedHosts::AllowedHosts(std::string_view bindAddress, const std::vector<std::string>& names,
                           std::vector<std::string> origins, std::string setKey,
                           const std::vector<std::string>& machineNames)
    : allowsAddresses(isWildcard(bindAddress)),
      hostNames{"localhost", "127.0.0.1", "[::1]"},
      listedOrigins(std::move(origins)),
      key(std::move(setKey)) {
    if (allowsAddresses) {
        for (const std::string& name : machineNames) {
            hostNames.push_back(asHostName(name));
        }
    } else {
        hostNames.push_back(asHostName(bindAddress));
    }
    for (const std::string& name : names) {
        hostNames.push_back(asHostName(name));
    }
}

AllowedHosts AllowedHosts::fromHostSettings() {
    return AllowedHosts(JServerSocket::bindAddress().view(), JServerAdmission::allowedHosts(),
                        JServerAdmission::allowedOrigins(), JServerAdmission::changeKey(),
                        JServerAdmission::machineNames());
}

// Every item of the query is looked at, so that the time taken does not tell where a key stood.
bool AllowedHosts::keyCarried(std::string_view path) const {
    if (key.empty()) {
        return true;
    }
    const std::size_t query = path.find('?');
    if (query == std::string_view::npos) {
        return false;
    }
    bool carried = false;
    std::string_view items = path.substr(query + 1);
    for (;;) {
        const std::size_t end = items.find('&');
        const std::string_view item = items.substr(0, end);
        if (item.starts_with("key=")) {
            carried = sameInConstantTime(item.substr(4), key) || carried;
        }
        if (end == std::string_view::npos) {
            break;
        }
        items.remove_prefix(end + 1);
    }
    return carried;
}

bool AllowedHosts::hostAllowed(std::string_view name) const {
    return std::find(hostNames.begin(), hostNames.end(), name) != hostNames.end() ||
           (allowsAddresses && ip_literal::isHostLiteral(name));
}

bool AllowedHosts::originListed(std::string_view origin) const {
    return std::any_of(listedOrigins.begin(), listedOrigins.end(), [&](const std::string& allowed) {
        return request_headers::equalIgnoringCase(withoutFinalSlash(allowed), withoutFinalSlash(origin));
    });
}

namespace {

// What the header lines allow, as far as they came.
RequestVerdict judgeHeaders(bool setRequest, const HeaderScan& headers, const AllowedHosts& allowed) {
    const std::optional<std::string> host = headers.value(HeaderScan::host);
    if (host &&
        (headers.oversized(HeaderScan::host) || !allowed.hostAllowed(request_headers::hostName(*host)))) {
        return RequestVerdict::hostRefused;
    }
    if (!setRequest) {
        return RequestVerdict::serve;
    }
    // An allowed origin is let through even when the browser calls it another site: that is
    // what allowing an origin is for. Any other must be the page's own, the host and port the
    // request was sent to: a page of another port on this machine, or of a name pointed at
    // it, is another site.
    const std::optional<std::string> origin = headers.value(HeaderScan::origin);
    const bool originKept = origin && !headers.oversized(HeaderScan::origin);
    if (originKept && allowed.originListed(*origin)) {
        return RequestVerdict::serve;
    }
    if (origin && (!originKept || !host || !request_headers::originMatchesHost(*origin, *host))) {
        return RequestVerdict::crossSiteRefused;
    }
    const std::optional<std::string> site = headers.value(HeaderScan::secFetchSite);
    if (site && request_headers::equalIgnoringCase(*site, "cross-site")) {
        return RequestVerdict::crossSiteRefused;
    }
    return RequestVerdict::serve;
}

}  // namespace

// The key is asked of every set request that would be applied, complete or ended by its peer,
// whatever origin it names: an Origin line is only what the client says. A cut path is refused
// before the key is looked for, since the key may stand in the part cut off.
RequestVerdict judgeRequest(std::string_view path, bool pathCut, const HeaderScan& headers,
                            const AllowedHosts& allowed) {
    const bool setRequest = path.starts_with("/set");
    const RequestVerdict byHeaders = judgeHeaders(setRequest, headers, allowed);
    if (byHeaders != RequestVerdict::serve) {
        return byHeaders;
    }
    if (setRequest && pathCut) {
        return RequestVerdict::setTooLong;
    }
    if (setRequest && !allowed.keyCarried(path)) {
        return RequestVerdict::keyRequired;
    }
    return RequestVerdict::serve;
}

std::string_view refusalText(RequestVerdict verdict) {
    switch (verdict) {
        case RequestVerdict::hostRefused:
            return kHostRefused;
        case RequestVerdict::crossSiteRefused:
            return kCrossSiteRefused;
        case RequestVerdict::keyRequired:
            return kKeyRequired;
        case RequestVerdict::setTooLong:
            return kSetTooLong;
        case RequestVerdict::headTooLong:
            return kHeadTooLong;
        case RequestVerdict::tooManyPieces:
            return kTooManyPieces;
        case RequestVerdict::serve:
            break;
    }
    return {};
}

// Server thread, once the request has been received and before its reply is built.
bool XServer2::admitRequest(const HeaderScan& headers, bool pathCut) {
    const AllowedHosts allowed = AllowedHosts::fromHostSettings();
    hideReferrer = allowed.keyInForce();
    const RequestVerdict verdict = judgeRequest(requestedURL.view(), pathCut, headers, allowed);
    if (verdict == RequestVerdict::serve) {
        return true;
    }
    if (requestNotes) {
        const bool byHost = verdict == RequestVerdict::hostRefused;
        const std::optional<std::string> value =
            headers.value(byHost ? HeaderScan::host : HeaderScan::origin);
        if ((byHost || verdict == RequestVerdict::crossSiteRefused) && value) {
            requestNotes->refusedFor = (byHost ? "Host: " : "Origin: ") + key_masking::withKeysHidden(*value);
        }
    }
    refuseRequest(refusalText(verdict));
    return false;
}

void XServer2::refuseRequest(std::string_view refusal) {
    startReply();
    replyText = refusal;
}
