// The debug output: one line per call, to standard error unless the host sets another sink.
#include "JComponent.h"

#include <cstdio>
#include <mutex>

namespace {

void writeToStandardError(const JString& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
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
