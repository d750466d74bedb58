// Fuzz target: reads the header lines of an arbitrary request text, in chunks split at
// arbitrary places, and judges the request. The streaming scan is checked against a plain
// model of header lines (split, then searched) and against request_headers::find on the whole
// text, and the bytes it takes against where the model's header block ends; the verdict
// against what must hold whatever the text: a read never taken for a cross-site set request, a
// set request never applied without its key or with its path cut, and no refusal without a
// header that could cause it; a Host served only when it names an allowed name, or, under a
// wildcard bind, an address written out as the system's own parser reads one; a set request
// with an Origin served only when the origin is listed or names the Host's host and port.
//
// Input: a flags byte (1: the path ran past the text kept of the request, 4: wildcard bind,
// 8: set requests need the key "k3y"), a byte that chooses the chunk sizes, then the path up to
// the first zero byte, then the request text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#ifndef _WIN32
#include <arpa/inet.h>
#endif

#include "HeaderScan.h"
#include "IpLiteral.h"
#include "RequestHeaders.h"
#include "RequestPolicy.h"

namespace {

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "headers fuzzer: %s\n", what);
        std::abort();
    }
}

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

struct ModelLines {
    std::string requestLine;
    std::vector<std::string> headers;
    bool blankLineSeen = false;
};

// Every "\r\n", then every lone "\r", made a "\n"; the first line is the request line, the
// header lines follow up to the first empty one.
ModelLines modelLines(std::string_view text) {
    std::string unified;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            unified += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else {
            unified += text[i];
        }
    }
    ModelLines lines;
    size_t start = 0;
    bool first = true;
    for (size_t end = unified.find('\n');; end = unified.find('\n', start)) {
        const size_t length = end == std::string::npos ? std::string::npos : end - start;
        const std::string line = unified.substr(start, length);
        if (first) {
            lines.requestLine = line;
        } else {
            if (line.empty() && end != std::string::npos) {
                lines.blankLineSeen = true;
                break;
            }
            if (!line.empty()) {
                lines.headers.push_back(line);
            }
        }
        first = false;
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return lines;
}

// The value after the leading blanks, and its length with the trailing ones.
std::optional<std::string> modelFind(const std::vector<std::string>& lines, const std::string& name,
                                     size_t& untrimmedLength) {
    for (const std::string& line : lines) {
        if (lowered(line.substr(0, name.size() + 1)) == name + ":") {
            std::string value = line.substr(name.size() + 1);
            const size_t first = value.find_first_not_of(" \t");
            if (first == std::string::npos) {
                untrimmedLength = 0;
                return std::string();
            }
            untrimmedLength = value.size() - first;
            return value.substr(first, value.find_last_not_of(" \t") - first + 1);
        }
    }
    return std::nullopt;
}

bool modelVersioned(const std::string& requestLine) {
    const size_t first = requestLine.find(' ');
    const size_t second = first == std::string::npos ? std::string::npos : requestLine.find(' ', first + 1);
    return second != std::string::npos && requestLine.compare(second + 1, 5, "HTTP/") == 0;
}

// Where the header block ends: after the line break of the first empty line that follows the
// request line ("\r\n" one line break, any other carriage return or line feed one of its own),
// or npos.
size_t modelHeadEnd(std::string_view text) {
    bool first = true;
    size_t lineLength = 0;
    for (size_t i = 0; i < text.size();) {
        if (text[i] != '\r' && text[i] != '\n') {
            ++lineLength;
            ++i;
            continue;
        }
        const size_t next = text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? i + 2 : i + 1;
        if (!first && lineLength == 0) {
            return next;
        }
        first = false;
        lineLength = 0;
        i = next;
    }
    return std::string_view::npos;
}

// The text in chunks whose sizes the seed chooses (0: whole); taken counts what the scan took.
HeaderScan scanInChunks(std::string_view text, uint8_t seed, size_t& taken) {
    HeaderScan scan;
    uint32_t state = seed;
    size_t at = 0;
    taken = 0;
    while (at < text.size()) {
        state = state * 1103515245u + 12345u;
        const size_t size = seed == 0 ? text.size() : 1 + (state >> 16) % (seed & 1 ? 7 : 300);
        taken += scan.take(text.substr(at, size));
        at += size;
    }
    return scan;
}

// The system's parser of addresses, as the model of what is one: IPv4 as inet_pton reads it,
// IPv6 in brackets. (The corpus replay of the Windows build, which has no such parser to
// hand, takes the module's own.)
bool modelAddress(std::string_view name) {
#ifdef _WIN32
    return ip_literal::isHostLiteral(name);
#else
    unsigned char bytes[16];
    if (name.find('\0') != std::string_view::npos) {
        return false;  // the system's parser would read a C string: only up to the zero
    }
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']') {
        return inet_pton(AF_INET6, std::string(name.substr(1, name.size() - 2)).c_str(), bytes) == 1;
    }
    return inet_pton(AF_INET, std::string(name).c_str(), bytes) == 1;
#endif
}

// A port as a number, the scheme's default for none, -1 for no number.
long modelPort(std::string_view text, long defaultPort) {
    if (text.empty()) {
        return defaultPort;
    }
    if (text.size() > 5 || text.find_first_not_of("0123456789") != std::string_view::npos) {
        return -1;
    }
    const long port = std::strtol(std::string(text).c_str(), nullptr, 10);
    return port <= 65535 ? port : -1;
}

// An origin "http://NAME[:PORT]" or "https://..." and a Host "NAME[:PORT]" that name the same
// (names as request_headers::hostName reads them): the same name, and after it nothing or a
// port, the same one, a port left out being the scheme's.
bool modelSameOrigin(std::string_view origin, std::string_view host) {
    const std::string lower = lowered(origin);
    const long defaultPort = lower.starts_with("http://") ? 80 : lower.starts_with("https://") ? 443 : -1;
    if (defaultPort < 0) {
        return false;
    }
    std::string authority = lower.substr(lower.find("://") + 3);
    authority = authority.substr(0, authority.find('/'));
    const std::string hostText = lowered(host);
    const std::string originName = request_headers::hostName(authority);
    const std::string hostName = request_headers::hostName(hostText);
    if (originName.empty() || originName != hostName) {
        return false;
    }
    const auto portOf = [&](const std::string& text, const std::string& name) {
        const std::string rest = text.substr(name.size());
        if (rest.empty() || rest == ":") {
            return defaultPort;
        }
        return rest[0] == ':' ? modelPort(rest.substr(1), defaultPort) : -1L;
    };
    const long port = portOf(authority, originName);
    return port >= 0 && port == portOf(hostText, hostName);
}

// The Host rule: a name of the list, or under a wildcard bind an address written out. The Origin
// rule of set requests: listed, or the Host's own host and port.
void checkHostAndOriginRules(std::string_view path, const HeaderScan& scan, bool wildcard,
                             RequestVerdict verdict) {
    const std::optional<std::string> host = scan.value(HeaderScan::host);
    if (host && !scan.oversized(HeaderScan::host)) {
        const std::string name = request_headers::hostName(*host);
        require(ip_literal::isHostLiteral(name) == modelAddress(name),
                "a Host address read unlike the system");
        const bool listed = name == "localhost" || name == "127.0.0.1" || name == "[::1]" ||
                            name == "studio.lan" || (wildcard && (name == "box" || name == "box.local"));
        const bool allowedName = listed || (wildcard && modelAddress(name));
        require((verdict == RequestVerdict::hostRefused) == !allowedName, "a Host judged unlike the rule");
    }
    const std::optional<std::string> origin = scan.value(HeaderScan::origin);
    if (verdict == RequestVerdict::serve && path.starts_with("/set") && origin) {
        const std::string bare = lowered(*origin);
        const bool listed = bare == "http://tools.lan:3000" || bare == "http://tools.lan:3000/";
        require(!scan.oversized(HeaderScan::origin), "a set request served with a cut Origin");
        require(listed || (host && modelSameOrigin(*origin, *host)),
                "a set request of another origin served");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    const int flags = data[0];
    const uint8_t seed = data[1];
    const std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
    const size_t zero = rest.find('\0');
    const std::string_view path = rest.substr(0, zero);
    const std::string_view text = zero == std::string_view::npos ? std::string_view() : rest.substr(zero + 1);
    const bool pathCut = (flags & 1) != 0;

    size_t taken = 0;
    const HeaderScan scan = scanInChunks(text, seed, taken);
    const ModelLines lines = modelLines(text);
    const size_t headEnd = modelHeadEnd(text);
    require(taken == (headEnd == std::string_view::npos ? text.size() : headEnd),
            "the scan took other bytes than the header block");
    require(scan.blockEnded() == lines.blankLineSeen, "end of the header lines seen unlike the model");
    require(scan.blockEnded() == request_headers::headerBlockEnds(text),
            "end of the header lines unlike find");
    require(scan.versioned() == modelVersioned(lines.requestLine), "version seen unlike the model");
    bool anyHeader = false;
    const struct {
        const char* name;
        HeaderScan::Field field;
    } fields[] = {{"host", HeaderScan::host},
                  {"origin", HeaderScan::origin},
                  {"sec-fetch-site", HeaderScan::secFetchSite},
                  {"content-length", HeaderScan::contentLength},
                  {"transfer-encoding", HeaderScan::transferEncoding}};
    for (const auto& f : fields) {
        size_t untrimmed = 0;
        const std::optional<std::string> model = modelFind(lines.headers, f.name, untrimmed);
        const std::optional<std::string_view> whole = request_headers::find(text, f.name);
        const std::optional<std::string> found = scan.value(f.field);
        require(found.has_value() == model.has_value(), "header found or missed unlike the model");
        require(whole.has_value() == model.has_value(), "find differs from the model");
        if (!found) {
            continue;
        }
        require(*whole == *model, "find's value differs from the model");
        if (scan.oversized(f.field)) {
            require(untrimmed > HeaderScan::kMaxValue, "a value taken for too long");
            require(model->starts_with(*found), "a long value's beginning differs");
        } else {
            require(*found == *model, "header value differs");
        }
        anyHeader = anyHeader || f.field <= HeaderScan::secFetchSite;
    }

    // The parser of addresses against the system's, on the path as a name too.
    require(ip_literal::isHostLiteral(path) == modelAddress(path), "an address read unlike the system");

    const bool keyed = (flags & 8) != 0;
    const bool wildcard = (flags & 4) != 0;
    const AllowedHosts allowed(wildcard ? "0.0.0.0" : "127.0.0.1", {"studio.lan"}, {"http://tools.lan:3000"},
                               keyed ? "k3y" : "", {"box", "box.local"});
    const RequestVerdict verdict = judgeRequest(path, pathCut, scan, allowed);

    checkHostAndOriginRules(path, scan, wildcard, verdict);
    require(refusalText(verdict).empty() == (verdict == RequestVerdict::serve), "refusal text differs");
    // The key: an item "key=k3y" of the query, wherever it stands.
    const size_t query = path.find('?');
    const std::string items =
        query == std::string_view::npos ? "" : "&" + std::string(path.substr(query + 1)) + "&";
    const bool keyCarried = items.find("&key=k3y&") != std::string::npos;
    require(verdict != RequestVerdict::keyRequired || (keyed && path.starts_with("/set") && !keyCarried),
            "a key asked for where none is needed");
    if (keyed && path.starts_with("/set") && !keyCarried) {
        require(verdict != RequestVerdict::serve, "a set request without its key served");
    }
    if (!anyHeader) {
        require(verdict == RequestVerdict::serve || verdict == RequestVerdict::keyRequired ||
                    verdict == RequestVerdict::setTooLong,
                "refused without a header that could refuse it");
    }
    if (!path.starts_with("/set")) {
        require(verdict != RequestVerdict::crossSiteRefused && verdict != RequestVerdict::setTooLong,
                "a read refused as a set request");
    } else if (pathCut) {
        require(verdict != RequestVerdict::serve && verdict != RequestVerdict::keyRequired,
                "a set request with its path cut served");
    }
    require(verdict != RequestVerdict::headTooLong && verdict != RequestVerdict::tooManyPieces,
            "a refusal of the reading made by the checks");
    return 0;
}
