// Starting the benchmark's servers.
#include "PeerServers.h"

#include <signal.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

#include "LoadClient.h"
#include "ReferenceServer.h"

namespace server_bench {

namespace {

// requestOnce tries again throughout this time, so it covers a server's whole start-up up to its
// first reply.
constexpr std::chrono::milliseconds kStartLimit{10000};
constexpr int kTemplateReferences = 100;

std::string fileName(const std::string& path) { return path.substr(1); }  // "/i" -> "i"

struct SizedPage {
    std::string path;
    std::size_t bytes;
    PageShape shape;
};
const std::vector<SizedPage>& sizedPages() {
    static const std::vector<SizedPage> pages = [] {
        std::vector<SizedPage> all;
        for (const auto& [name, bytes] :
             {std::pair<const char*, std::size_t>{"1k", 1 << 10}, {"64k", 64 << 10}, {"1m", 1 << 20}}) {
            all.push_back({std::string("/h-") + name, bytes, PageShape::cycling});
            all.push_back({std::string("/h-") + name + "-once", bytes, PageShape::once});
            all.push_back({std::string("/h-") + name + "-every", bytes, PageShape::every});
        }
        return all;
    }();
    return pages;
}

// The template XServer2 serves for path: a sized page's own, or the one of 100 references.
std::string templateFile(const PeerSetup& setup, const std::string& path) {
    for (const SizedPage& page : sizedPages()) {
        if (page.path == path) {
            return setup.dir + "/template" + page.path.substr(2) + ".html";
        }
    }
    return setup.dir + "/template.html";
}

// Replaces what the file held before; a stream in error after the write becomes an exception that
// names the file.
void write(const std::string& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) {
        throw std::runtime_error("cannot write " + file);
    }
}

// A file that cannot be opened gives an empty string, not an exception.
std::string read(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

std::vector<std::string> xserver2Patch(const std::string& patchhost, int port,
                                       const std::string& templatePath, const PeerSetup& setup, bool tls) {
    const std::string patch = setup.dir + "/patch-" + std::to_string(port) + ".json";
    write(patch, "{\"modules\": [{\"name\": \"server\", \"class\": \"XServer2\", \"content\": {\"port\": " +
                     std::to_string(port) +
                     "}},\n"
                     "             {\"name\": \"page\", \"class\": \"JLineTapObj\"}],\n"
                     " \"links\": [[\"page.text\", \"server.templateText\"]],\n"
                     " \"start\": [[\"page.filename\", \"" +
                     templatePath + "\"], [\"page.enabled\", 1], [\"server.readInput\", 1]]}\n");
    if (tls) {
        return {patchhost, "--tls-cert", setup.tlsCertificate, "--tls-key", setup.tlsKey, patch};
    }
    return {patchhost, patch};
}

// One worker (the single process serves), keep-alive off, no access log; the files are the
// replies' bytes. Over TLS with the same certificate as XServer2, nginx's TLS settings as it
// comes.
std::vector<std::string> nginx(int port, const PeerSetup& setup, bool tls) {
    const std::string listen = "    listen 127.0.0.1:" + std::to_string(port) +
                               (tls ? " ssl;\n    ssl_certificate " + setup.tlsCertificate +
                                          ";\n    ssl_certificate_key " + setup.tlsKey + ";\n"
                                    : ";\n");
    const std::string conf = setup.dir + "/nginx-" + std::to_string(port) + ".conf";
    write(conf, "daemon off;\nmaster_process off;\nworker_processes 1;\npid " + setup.dir + "/nginx-" +
                    std::to_string(port) + ".pid;\nerror_log " + setup.dir +
                    "/nginx-error.log;\n"
                    "events { worker_connections 1024; }\n"
                    "http {\n  access_log off;\n  keepalive_timeout 0;\n  sendfile on;\n"
                    "  default_type text/plain;\n"
                    "  client_body_temp_path " +
                    setup.dir +
                    "/nginx-body;\n"
                    "  server {\n" +
                    listen + "    root " + setup.dir + "/www;\n  }\n}\n");
    return {setup.nginx, "-e", setup.dir + "/nginx-error.log", "-p", setup.dir, "-c", conf};
}

}  // namespace

// These names go into the log file names as well as the printed tables. The "?" is reached just
// for a value outside the enum.
const char* nameOf(Peer peer) {
    switch (peer) {
        case Peer::xserver2:
            return "xserver2";
        case Peer::baseline:
            return "baseline";
        case Peer::reference:
            return "reference";
        case Peer::nginx:
            return "nginx";
    }
    return "?";
}

std::vector<std::string> xserver2Command(const std::string& patchhost, int port, const std::string& path,
                                         const PeerSetup& setup, bool tls) {
    return xserver2Patch(patchhost, port, templateFile(setup, path), setup, tls);
}

// HTTP/1.0 without a keep-alive header has the server close after its reply, and that close is how
// the load client knows that the reply is whole.
std::string requestFor(const std::string& path) {
    return "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
}

// Lines of 20 characters, each with one reference; spaces fill the last line.
std::string sizedTemplate(std::size_t bytes, PageShape shape) {
    std::string text;
    text.reserve(bytes);
    for (int k = 0; text.size() + 20 <= bytes; ++k) {
        char kind = "irs"[k % 3];
        int index = k / 3 % 10;
        if (shape == PageShape::every || (shape == PageShape::once && k == 0)) {
            kind = 'i';
            index = 0;
        } else if (shape == PageShape::once) {
            index = k / 3 % 9 + 1;
        }
        text += "<p>value $";
        text += kind;
        text += std::to_string(index) + " ok</p>\n";
    }
    text.append(bytes - text.size(), ' ');
    return text;
}

const std::vector<std::string>& sizedPagePaths(PageShape shape) {
    static const std::array<std::vector<std::string>, 3> paths = [] {
        std::array<std::vector<std::string>, 3> all;
        for (const SizedPage& page : sizedPages()) {
            all[static_cast<std::size_t>(page.shape)].push_back(page.path);
        }
        return all;
    }();
    return paths[static_cast<std::size_t>(shape)];
}

void writeTemplates(const PeerSetup& setup) {
    std::string page = "<html><head><title>bench</title></head><body>\n";
    for (int k = 0; k < kTemplateReferences; ++k) {
        page += "<p>value ";
        page += "$";
        page += "irs"[k % 3];
        page += std::to_string(k / 3 % 10) + "</p>\n";
    }
    page += "</body></html>\n";
    write(setup.dir + "/template.html", page);
    for (const SizedPage& sized : sizedPages()) {
        write(templateFile(setup, sized.path), sizedTemplate(sized.bytes, sized.shape));
    }
    std::filesystem::create_directories(setup.dir + "/www");
}

void keepReply(const PeerSetup& setup, const std::string& path, const std::string& reply) {
    write(setup.dir + "/reply-" + fileName(path), reply);
    const auto header = reply.find("\r\n\r\n");
    // Header and body are split just when the reply starts as HTTP and has a blank line; otherwise
    // nginx gets the whole reply as its file. The + 4 steps over the CR LF CR LF itself.
    const bool http = reply.rfind("HTTP/", 0) == 0 && header != std::string::npos;
    write(setup.dir + "/www/" + fileName(path), http ? reply.substr(header + 4) : reply);
}

std::unique_ptr<ServerProcess> startPeer(Peer peer, int port, const std::string& path, const PeerSetup& setup,
                                         bool tls) {
    std::vector<std::string> argv;
    switch (peer) {
        case Peer::xserver2:
            argv = xserver2Command(setup.patchhost, port, path, setup, tls);
            break;
        case Peer::baseline:
            argv = xserver2Command(setup.baselinePatchhost, port, path, setup, tls);
            break;
        case Peer::reference:
            argv = {setup.self, "--serve-reference", std::to_string(port),
                    setup.dir + "/reply-" + fileName(path)};
            break;
        case Peer::nginx:
            argv = nginx(port, setup, tls);
            break;
    }
    auto process = std::make_unique<ServerProcess>(
        argv, setup.cores, setup.dir + "/" + nameOf(peer) + "-" + std::to_string(port) + ".log");
    if (requestOnce(port, requestFor(path), kStartLimit, tls).empty()) {
        throw std::runtime_error(std::string(nameOf(peer)) + " did not answer on port " +
                                 std::to_string(port) + " (see " + setup.dir + ")");
    }
    return process;
}

bool makeTlsCertificate(PeerSetup& setup) {
    const std::string certificate = setup.dir + "/tls-cert.pem";
    const std::string key = setup.dir + "/tls-key.pem";
    const std::string command =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost -keyout " + key + " -out " +
        certificate + " >/dev/null 2>&1 && chmod 600 " + key;
    if (std::system(command.c_str()) != 0) {
        return false;
    }
    setup.tlsCertificate = certificate;
    setup.tlsKey = key;
    return true;
}

int serveReference(int port, const std::string& replyFile) {
    // sigwait needs its signals blocked in every thread, or the default action could end the
    // process first; a new thread inherits the mask set here.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);  // before the serving thread starts
    ReferenceServer server(port, read(replyFile));
    int signal = 0;
    // Returning destroys the server, whose destructor wakes and joins the serving thread.
    sigwait(&stopSignals, &signal);
    return 0;
}

}  // namespace server_bench
