// The benchmark's load: one-request connections on loopback, one after the other or from
// several clients at once, for a count of requests or for a time, with each request's latency,
// every refused connect and every reply that is not the expected one.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace server_bench {

struct LoadResult {
    int answered = 0;
    int refused = 0;                  // connects refused or reset unanswered (each was tried again)
    int failed = 0;                   // requests given up (no reply within the limits)
    int wrong = 0;                    // answered with other bytes than expected, or cut off by a reset
    double seconds = 0;               // wall time of the whole load (one client: checks left out)
    std::vector<double> latenciesUs;  // first connect attempt to the reply's end, its check left out

    double requestsPerSecond() const { return seconds > 0 ? answered / seconds : 0; }
    double refusedPerSecond() const { return seconds > 0 ? refused / seconds : 0; }
    double percentileUs(double p) const;
};

// What a reply must be: true when whole and right.
using ReplyCheck = std::function<bool(const std::string& reply)>;

struct Load {
    int port = 0;
    std::string request;
    ReplyCheck check;
    int clients = 1;                        // 1: sequential
    int requests = 0;                       // a count of requests, spread over the clients ...
    std::chrono::milliseconds duration{0};  // ... or as many as fit in this time
    std::vector<int> cores;                 // client threads are pinned to these, round robin
    bool tls = false;  // each connection speaks TLS (a full handshake: no session is resumed)
    // When set, prelude(i) is sent before request i and its reply read, each retried while
    // refused; one client only. Neither its time nor its reply counts: the load's time is that
    // of the requests alone.
    std::function<std::string(int i)> prelude;
};

LoadResult runLoad(const Load& load);

// One request, retried while refused, within the limit; the reply, empty when none came.
std::string requestOnce(int port, const std::string& request, std::chrono::milliseconds limit,
                        bool tls = false);

// Pins the calling thread to core; false when the system refuses.
bool pinThisThread(int core);

}  // namespace server_bench
