// The benchmark's load: one-request connections on loopback, one after the other or from
// several clients at once, with each request's latency and every refused connect.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace server_bench {

struct LoadResult {
    int answered = 0;
    int refused = 0;        // connects refused (each was tried again)
    int failed = 0;         // requests given up (no reply within the limits)
    double seconds = 0;     // wall time of the whole load
    std::vector<double> latenciesUs;  // first connect attempt to the reply's end, per request

    double requestsPerSecond() const { return seconds > 0 ? answered / seconds : 0; }
    double percentileUs(double p) const;
};

// requests one-request connections spread over clients threads (1: sequential). A request
// whose connect is refused is tried again until it is answered or giveUp has passed.
LoadResult runLoad(int port, const std::string& request, int requests, int clients,
                   std::chrono::milliseconds giveUp);

// One request, retried while refused, within the limit; true when answered.
bool requestOnce(int port, const std::string& request, std::chrono::milliseconds limit,
                 int* refused = nullptr);

}  // namespace server_bench
