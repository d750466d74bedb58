// The debug output: one line per call, to standard error unless the host sets another sink.
#include "JComponent.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>

namespace {

// How many bytes the UTF-8 character that starts at text[at] takes; 0 when none starts there.
std::size_t utf8Length(const std::string& text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead < 0x80   ? 1
                               : lead < 0xC2 ? 0
                               : lead < 0xE0 ? 2
                               : lead < 0xF0 ? 3
                               : lead < 0xF5 ? 4
                                             : 0;
    if (length == 0 || at + length > text.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) {
            return 0;
        }
    }
    return length;
}

// Whether the character of length bytes at text[at] (length 0: a byte that starts none) is a
// control character that a terminal may act on.
bool isControl(const std::string& text, std::size_t at, std::size_t length) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (length == 1) {
        return (byte < 0x20 && byte != '\t' && byte != '\n') || byte == 0x7F;
    }
    if (length == 2) {
        return byte == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0;
    }
    // 0x80 to 0x9F on their own are C1 controls to a terminal that reads single bytes.
    return length == 0 && byte < 0xA0;
}

// Lines often carry what a client or a file sent: a control character other than a tab or a
// line feed is written as \xNN, one per byte, so that no escape sequence reaches the terminal
// and no zero byte cuts the line. That covers the C1 controls too, in UTF-8 (U+0080 to
// U+009F) or as bytes of their own; every other character, and every other byte, is kept.
void writeToStandardError(const JString& line) {
    static const char kHex[] = "0123456789abcdef";
    const std::string& text = line.str();
    std::string shown;
    shown.reserve(text.size() + 1);
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = utf8Length(text, at);
        const bool control = isControl(text, at, length);
        const std::size_t end = at + std::max<std::size_t>(length, 1);
        for (; at < end; ++at) {
            if (control) {
                const auto byte = static_cast<unsigned char>(text[at]);
                shown += "\\x";
                shown += kHex[byte >> 4];
                shown += kHex[byte & 0xf];
            } else {
                shown += text[at];
            }
        }
    }
    shown += '\n';
    std::fwrite(shown.data(), 1, shown.size(), stderr);
    std::fflush(stderr);
}

// Held while a line is written, so lines from different threads never interleave and a sink
// being replaced is never running. A sink must therefore not call debug itself.
std::mutex& sinkLock() {
    static std::mutex lock;
    return lock;
}

JComponent::Sink& currentSink() {
    static JComponent::Sink sink = writeToStandardError;
    return sink;
}

}  // namespace

void JComponent::debug(JString line) {
    std::lock_guard<std::mutex> guard(sinkLock());
    const Sink& sink = currentSink();
    if (sink) {
        sink(line);
    }
}

JComponent::Sink JComponent::setDebugSink(Sink sink) {
    std::lock_guard<std::mutex> guard(sinkLock());
    Sink previous = std::move(currentSink());
    currentSink() = std::move(sink);
    return previous;
}
