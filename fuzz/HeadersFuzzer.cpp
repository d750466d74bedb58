// Fuzz target: reads header lines out of an arbitrary request text and judges the request,
// checking the lookup against a plain model of header lines (split, then searched) and the
// verdict against what must hold whatever the text: nothing refused before the request is
// complete, a read never taken for a cross-site set request, and no refusal without a header
// that could cause it.
//
// Input: a flags byte (1: the text is complete, 2: received text was left out, 4: wildcard
// bind), then the path up to the first zero byte, then the request text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "RequestHeaders.h"
#include "RequestPolicy.h"

namespace {

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "request fuzzer: %s\n", what);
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

// The header lines: every "\r\n", then every lone "\r", made a "\n"; the lines after the
// first, up to the first empty one.
std::vector<std::string> headerLines(std::string_view text) {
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
    std::vector<std::string> lines;
    size_t start = 0;
    bool first = true;
    for (size_t end = unified.find('\n');; end = unified.find('\n', start)) {
        const size_t length = end == std::string::npos ? std::string::npos : end - start;
        const std::string line = unified.substr(start, length);
        if (!first) {
            if (line.empty()) {
                break;
            }
            lines.push_back(line);
        }
        first = false;
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return lines;
}

std::optional<std::string> modelFind(const std::vector<std::string>& lines, const std::string& name) {
    for (const std::string& line : lines) {
        if (lowered(line.substr(0, name.size() + 1)) == name + ":") {
            std::string value = line.substr(name.size() + 1);
            const size_t first = value.find_first_not_of(" \t");
            if (first == std::string::npos) {
                return std::string();
            }
            return value.substr(first, value.find_last_not_of(" \t") - first + 1);
        }
    }
    return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const int flags = data[0];
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t zero = rest.find('\0');
    const std::string_view path = rest.substr(0, zero);
    const std::string_view text = zero == std::string_view::npos ? std::string_view() : rest.substr(zero + 1);
    const bool complete = (flags & 1) != 0;
    const bool leftOut = (flags & 2) != 0;

    const std::vector<std::string> lines = headerLines(text);
    bool anyHeader = false;
    for (const char* name : {"host", "origin", "sec-fetch-site"}) {
        const std::optional<std::string_view> found = request_headers::find(text, name);
        const std::optional<std::string> model = modelFind(lines, name);
        require(found.has_value() == model.has_value(), "header found or missed unlike the model");
        if (found) {
            require(*found == *model, "header value differs");
            const char* end = text.data() + text.size();
            require(found->data() >= text.data() && found->data() + found->size() <= end,
                    "header value outside the text");
            anyHeader = true;
        }
    }

    const AllowedHosts allowed((flags & 4) != 0 ? "0.0.0.0" : "127.0.0.1", {"studio.lan"},
                               {"http://tools.lan:3000"});
    const RequestVerdict verdict = judgeRequest(path, text, complete, leftOut, allowed);
    require(refusalText(verdict).empty() == (verdict == RequestVerdict::serve), "refusal text differs");
    if (!leftOut && (!complete || !anyHeader)) {
        require(verdict == RequestVerdict::serve, "refused without a header that could refuse it");
    }
    if (!path.starts_with("/set")) {
        require(verdict != RequestVerdict::crossSiteRefused, "a read refused as a set request");
    }
    if (leftOut && !allowed.everyHost()) {
        require(verdict == RequestVerdict::hostRefused, "unchecked request served");
    }
    return 0;
}
