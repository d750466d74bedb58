// A reference server in plain C++ on POSIX that does the module's socket dance: a listener
// with backlog 1, one accept, the listener closed, the request read to its line-break pair,
// one send, the next listener opened, then the connection closed.
#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace server_bench {

class ReferenceServer {
public:
    // Starts serving reply on 127.0.0.1:port; listening once the constructor returns.
    ReferenceServer(int port, std::string reply);
    // Stops and joins the serving thread.
    ~ReferenceServer();

private:
    void serve(int listener);
    int openListener() const;

    int port;
    std::string reply;
    std::atomic<bool> stopping{false};
    std::atomic<int> listening{-1};  // the current listener, for the stop to shut it down
    std::thread thread;
};

}  // namespace server_bench
