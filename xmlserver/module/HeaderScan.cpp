// Header lines read a chunk at a time, with bounded memory.
#include "HeaderScan.h"

#include "RequestHeaders.h"

namespace {

// The order must match the Field enum, because an index here becomes lineField and also picks the
// slot in found.
constexpr std::string_view kFieldNames[HeaderScan::kFieldCount] = {"host", "origin", "sec-fetch-site",
                                                                   "content-length", "transfer-encoding"};
constexpr std::size_t kLongestName = 17;  // "transfer-encoding"
constexpr std::string_view kVersionPrefix = "HTTP/";

bool isBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

HeaderScan HeaderScan::of(std::string_view text) {
    HeaderScan scan;
    scan.take(text);
    return scan;
}

// Scan state lives in the members, so a chunk may be cut anywhere, even inside a name or a line
// break.
std::size_t HeaderScan::take(std::string_view chunk) {
    std::size_t used = 0;
    for (const char c : chunk) {
        // Checked before ended, so the line feed of a final "\r\n" is still counted when it opens
        // the next chunk: after "\r\n\r", the chunk "\nabc" returns 1.
        if (afterCarriageReturn) {
            afterCarriageReturn = false;
            if (c == '\n') {
                ++used;
                continue;
            }
        }
        if (ended) {
            break;
        }
        ++used;
        if (c == '\r' || c == '\n') {
            endLine();
            afterCarriageReturn = c == '\r';
            continue;
        }
        takeLineByte(c);
    }
    return used;
}

void HeaderScan::takeLineByte(char c) {
    ++lineLength;
    if (inRequestLine) {
        if (c == ' ') {
            ++requestLineBlanks;
        } else if (requestLineBlanks == 2 && versionStart.size() < kVersionPrefix.size()) {
            versionStart += c;
            versionSeen = versionStart == kVersionPrefix;
        }
        return;
    }
    if (!nameEnded) {
        if (c == ':') {
            nameEnded = true;
            for (std::size_t f = 0; f < kFieldCount; ++f) {
                // A field already seen is not matched again, so a repeated header leaves lineField
                // at -1 and its value is dropped.
                if (!found[f].seen && request_headers::equalIgnoringCase(name, kFieldNames[f])) {
                    lineField = static_cast<int>(f);
                }
            }
        } else if (name.size() <= kLongestName) {
            name += c;  // one more than any field's name is enough to tell it is none
        }
        return;
    }
    if (lineField < 0 || (lineValue.text.empty() && isBlank(c))) {
        return;
    }
    // At most 2304 bytes are stored (2048 + 256); later ones only set overflow.
    if (lineValue.text.size() < kMaxValue + kMaxValue / 8) {
        lineValue.text += c;  // some room beyond the limit for blanks that the end will cut
    } else {
        lineValue.overflow = true;
    }
}

void HeaderScan::endLine() {
    if (inRequestLine) {
        inRequestLine = false;
    } else if (lineLength == 0) {
        ended = true;
    } else if (lineField >= 0) {
        Found& slot = found[static_cast<std::size_t>(lineField)];
        slot = lineValue;
        slot.seen = true;
    }
    lineLength = 0;
    name.clear();
    nameEnded = false;
    lineField = -1;
    lineValue = Found{};
}

std::string HeaderScan::trimmedEnd(const std::string& text) {
    std::size_t end = text.size();
    while (end > 0 && isBlank(text[end - 1])) {
        --end;
    }
    return text.substr(0, end);
}

std::optional<std::string> HeaderScan::value(Field field) const {
    const Found& slot = found[field];
    if (slot.seen) {
        return trimmedEnd(slot.text).substr(0, kMaxValue);
    }
    // The line is still arriving, so the result may grow with the next chunk.
    if (lineField == field && !ended) {
        return trimmedEnd(lineValue.text).substr(0, kMaxValue);
    }
    return std::nullopt;
}

bool HeaderScan::oversized(Field field) const {
    const Found& slot = found[field].seen ? found[field] : lineValue;
    if (!found[field].seen && lineField != field) {
        return false;
    }
    // Trailing blanks do not count here: 2048 characters and 10 blanks fit, 2049 characters do
    // not.
    return slot.overflow || trimmedEnd(slot.text).size() > kMaxValue;
}
