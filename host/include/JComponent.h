// The host's debug output: one call, one line, to a sink the host sets.
#pragma once

#include <functional>

#include "JString.h"

class JComponent {
public:
    using Sink = std::function<void(const JString& line)>;

    // Writes one line to the sink. Safe from any thread; lines are never interleaved.
    static void debug(JString line);
    // Replaces the sink (standard error when none was set) and returns the previous one.
    // An empty sink drops the lines.
    static Sink setDebugSink(Sink sink);
};
