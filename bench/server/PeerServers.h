// The three servers the benchmark compares, each started in a process of its own: XServer2 in
// patchhost, the reference dance (this program in its serving mode) and nginx.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ServerProcess.h"

namespace server_bench {

enum class Peer { xserver2, reference, nginx };
const char* nameOf(Peer peer);

struct PeerSetup {
    std::string dir;   // scratch folder: patch, template, nginx's files, logs
    std::string self;  // this program, for the reference's serving mode
    std::string patchhost;
    std::string nginx;
    std::vector<int> cores;  // the server's cores
};

// The request for path, as the load sends it.
std::string requestFor(const std::string& path);
// Writes the page template (100 value references) that XServer2 serves for /h.
void writeTemplate(const PeerSetup& setup);
// Keeps reply as what the reference answers and nginx serves for path ("/i", "/h"); for nginx
// only the body (after the header) of an HTTP reply.
void keepReply(const PeerSetup& setup, const std::string& path, const std::string& reply);

// Starts peer on port, answering path. Returns once it answers; throws std::runtime_error when
// it does not within a few seconds.
std::unique_ptr<ServerProcess> startPeer(Peer peer, int port, const std::string& path,
                                         const PeerSetup& setup);

// Serves the reply in file on 127.0.0.1:port with the reference dance until SIGTERM or SIGINT.
int serveReference(int port, const std::string& replyFile);

}  // namespace server_bench
