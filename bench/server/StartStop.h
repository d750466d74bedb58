// XServer2 in this process, in a patch on this thread: the time from readInput 1 to the first
// answered request, and from readInput 0 to the end of the server thread.
#pragma once

#include <vector>

namespace server_bench {

struct StartStopTimes {
    std::vector<double> startUs, stopUs;
};

StartStopTimes measureStartStop(int port);

}  // namespace server_bench
