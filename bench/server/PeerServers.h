// The servers the benchmark compares, each started in a process of its own: XServer2 in
// patchhost, optionally XServer2 in another patchhost (an earlier build, the baseline), the
// reference dance (this program in its serving mode) and nginx.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "ServerProcess.h"

namespace server_bench {

enum class Peer { xserver2, baseline, reference, nginx };
const char* nameOf(Peer peer);

struct PeerSetup {
    std::string dir;   // scratch folder: patch, template, nginx's files, logs
    std::string self;  // this program, for the reference's serving mode
    std::string patchhost;
    std::string baselinePatchhost;  // empty: no baseline
    std::string nginx;
    std::vector<int> cores;  // the server's cores
    // The certificate and key of the TLS loads, PEM; empty when none could be made.
    std::string tlsCertificate;
    std::string tlsKey;
};

// patchhost's command line for a patch in which a line reader hands the template of path to an
// XServer2 on port, as in the example patch; over TLS with the bench's certificate when tls.
std::vector<std::string> xserver2Command(const std::string& patchhost, int port, const std::string& path,
                                         const PeerSetup& setup, bool tls = false);
// The request for path, as the load sends it.
std::string requestFor(const std::string& path);
// How the references of a sized page share out the values, integer 0 being the one that a
// changing load changes: in turn over the three kinds and the indexes 0 .. 9 (integer 0 in one
// reference of 30), integer 0 in the first reference only and the others in turn over the
// indexes 1 .. 9, or integer 0 in every reference.
enum class PageShape { cycling = 0, once = 1, every = 2 };
// The paths of the sized pages of a shape: a template of 1 KiB, 64 KiB and 1 MiB each, with
// one value reference every 20 characters ("/h-1k", "/h-1k-once", "/h-1k-every"). XServer2
// serves each for its path (every path beginning with /h is the page), the others serve the
// file of that name.
const std::vector<std::string>& sizedPagePaths(PageShape shape = PageShape::cycling);
// The template of a sized page of bytes characters.
std::string sizedTemplate(std::size_t bytes, PageShape shape);
// Writes the page templates: the one of 100 value references that XServer2 serves for /h, and
// one for each sized page.
void writeTemplates(const PeerSetup& setup);
// Keeps reply as what the reference answers and nginx serves for path ("/i", "/h", "/h-1k");
// for nginx only the body (after the header) of an HTTP reply.
void keepReply(const PeerSetup& setup, const std::string& path, const std::string& reply);

// Starts peer on port, serving the page template of path (over TLS, with the setup's
// certificate, when tls: XServer2 and nginx only). Returns once it answers path; throws
// std::runtime_error when it does not within a few seconds.
std::unique_ptr<ServerProcess> startPeer(Peer peer, int port, const std::string& path, const PeerSetup& setup,
                                         bool tls = false);
// Makes the setup's TLS certificate and key with the openssl command; false when it cannot.
bool makeTlsCertificate(PeerSetup& setup);

// Serves the reply in file on 127.0.0.1:port with the reference dance until SIGTERM or SIGINT.
int serveReference(int port, const std::string& replyFile);

}  // namespace server_bench
