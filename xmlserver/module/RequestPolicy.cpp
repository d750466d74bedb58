#include "RequestPolicy.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "JServerAdmission.h"
#include "JSocket.h"
#include "RequestHeaders.h"
#include "XServer2.h"

namespace {

constexpr std::string_view kHostRefused = "request refused: host not allowed";
constexpr std::string_view kCrossSiteRefused = "values not set: cross-site request refused";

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
                           std::vector<std::string> origins)
    : allowsEveryHost(isWildcard(bindAddress) && names.empty()),
      hostNames{"localhost", "127.0.0.1", "[::1]"},
      listedOrigins(std::move(origins)) {
    if (!isWildcard(bindAddress)) {
        hostNames.push_back(asHostName(bindAddress));
    }
    for (const std::string& name : names) {
        hostNames.push_back(asHostName(name));
    }
}

AllowedHosts AllowedHosts::fromHostSettings() {
    return AllowedHosts(JServerSocket::bindAddress().view(), JServerAdmission::allowedHosts(),
                        JServerAdmission::allowedOrigins());
}

bool AllowedHosts::hostAllowed(std::string_view name) const {
    return allowsEveryHost || std::find(hostNames.begin(), hostNames.end(), name) != hostNames.end();
}

bool AllowedHosts::originListed(std::string_view origin) const {
    return std::any_of(listedOrigins.begin(), listedOrigins.end(), [&](const std::string& allowed) {
        return request_headers::equalIgnoringCase(withoutFinalSlash(allowed), withoutFinalSlash(origin));
    });
}

bool AllowedHosts::originHostAllowed(std::string_view origin) const {
    const std::string host = request_headers::originHost(origin);
    return !host.empty() && hostAllowed(host);
}

RequestVerdict judgeRequest(std::string_view path, std::string_view text, bool complete, bool textLeftOut,
                            const AllowedHosts& allowed) {
    const bool setRequest = path.starts_with("/set");
    if (textLeftOut) {
        if (!allowed.everyHost()) {
            return RequestVerdict::hostRefused;
        }
        return setRequest ? RequestVerdict::crossSiteRefused : RequestVerdict::serve;
    }
    if (!complete) {
        return RequestVerdict::serve;
    }
    const std::optional<std::string_view> host = request_headers::find(text, "host");
    if (host && !allowed.hostAllowed(request_headers::hostName(*host))) {
        return RequestVerdict::hostRefused;
    }
    if (!setRequest) {
        return RequestVerdict::serve;
    }
    // An allowed origin is let through even when the browser calls it another site: that is
    // what allowing an origin is for.
    const std::optional<std::string_view> origin = request_headers::find(text, "origin");
    if (origin && allowed.originListed(*origin)) {
        return RequestVerdict::serve;
    }
    if (origin && !allowed.originHostAllowed(*origin)) {
        return RequestVerdict::crossSiteRefused;
    }
    const std::optional<std::string_view> site = request_headers::find(text, "sec-fetch-site");
    if (site && request_headers::equalIgnoringCase(*site, "cross-site")) {
        return RequestVerdict::crossSiteRefused;
    }
    return RequestVerdict::serve;
}

std::string_view refusalText(RequestVerdict verdict) {
    switch (verdict) {
        case RequestVerdict::hostRefused:
            return kHostRefused;
        case RequestVerdict::crossSiteRefused:
            return kCrossSiteRefused;
        case RequestVerdict::serve:
            break;
    }
    return {};
}

// Server thread, once the request has been received and before its reply is built.
bool XServer2::admitRequest(std::string_view receivedText, bool complete, bool headersMayBeMissing) {
    startReply();
    const RequestVerdict verdict = judgeRequest(requestedURL.view(), receivedText, complete,
                                                headersMayBeMissing, AllowedHosts::fromHostSettings());
    if (verdict == RequestVerdict::serve) {
        return true;
    }
    replyText = refusalText(verdict);
    return false;
}
