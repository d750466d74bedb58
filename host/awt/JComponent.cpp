// The debug output: one line per call, to standard error unless the host sets another sink.
#include "JComponent.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace {

// Lines often carry what a client or a file sent: a control character other than a tab or a
// line feed is written as \xNN, so that no escape sequence reaches the terminal and no zero
// byte cuts the line.
void writeToStandardError(const JString& line) {
    std::string shown;
    shown.reserve(line.str().size() + 1);
    for (const char c : line.str()) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\t' && c != '\n') || byte == 0x7f) {
            static const char kHex[] = "0123456789abcdef";
            shown += "\\x";
            shown += kHex[byte >> 4];
            shown += kHex[byte & 0xf];
        } else {
            shown += c;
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
    if (sink) sink(line);
}

JComponent::Sink JComponent::setDebugSink(Sink sink) {
    std::lock_guard<std::mutex> guard(sinkLock());
    Sink previous = std::move(currentSink());
    currentSink() = std::move(sink);
    return previous;
}
