// The debug output: one line per call, to standard error unless the host sets another sink.
#include "JComponent.h"

#include "ControlEscaping.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace {

// Lines often carry what a client or a file sent: control characters other than a tab or a
// line feed are written as \xNN, so that no escape sequence reaches the terminal and no zero
// byte cuts the line.
void writeToStandardError(const JString& line) {
    std::string shown = control_escaping::escapeControls(line.str());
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
