// patchhost: loads the plug-ins, runs a patch file and takes console commands until told to stop.
#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "CairoSurface.h"
#include "Console.h"
#include "HostLoop.h"
#include "JPluginLoader.h"
#include "JServerAdmission.h"
#include "JSocket.h"
#include "ListenLines.h"
#include "PatchFile.h"
#include "PrintModule.h"
#include "StopSignals.h"

namespace {

constexpr int kExitPatchError = 1;
constexpr int kExitUsage = 2;
const char* const kPrompt = "patchhost> ";

const char* const kUsage =
    "usage: patchhost [--plugins DIR]... [--bind ADDRESS] [--allow-host NAME]...\n"
    "                 [--allow-origin ORIGIN]... PATCH\n"
    "  --plugins DIR    load every plug-in of DIR, of each DIR given in turn\n"
    "                   (default: the build's plug-in folder)\n"
    "  --bind ADDRESS   address the modules' servers listen on (default 127.0.0.1;\n"
    "                   0.0.0.0 or :: reaches every interface, unauthenticated)\n"
    "  --allow-host NAME\n"
    "                   a host name browsers may reach the servers by, besides\n"
    "                   localhost, 127.0.0.1, [::1] and the bind address\n"
    "  --allow-origin ORIGIN\n"
    "                   a web origin (http://name:port) whose pages may set values\n";

// The build puts the plug-ins in <build>/plugins and this program in <build>/bin.
std::string defaultPluginFolder() {
    std::error_code error;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return "plugins";
    }
    return (self.parent_path().parent_path() / "plugins").string();
}

int usage(const std::string& problem) {
    std::fprintf(stderr, "patchhost: %s\n%s", problem.c_str(), kUsage);
    return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
    // Before any thread exists, so that every later thread leaves these signals to it.
    StopSignals stopSignals;
    std::signal(SIGPIPE, SIG_IGN);  // a closed reader of standard output must not kill the patch

    std::vector<std::string> pluginFolders;
    std::vector<std::string> allowedHosts;
    std::vector<std::string> allowedOrigins;
    std::string patchPath;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--plugins" || argument == "--bind" || argument == "--allow-host" ||
            argument == "--allow-origin") {
            if (i + 1 >= argc) {
                return usage(argument + " needs a value");
            }
            std::string value = argv[++i];
            if (argument == "--plugins") {
                pluginFolders.push_back(value);
            } else if (argument == "--allow-host") {
                allowedHosts.push_back(value);
            } else if (argument == "--allow-origin") {
                allowedOrigins.push_back(value);
            } else {
                JServerSocket::setBindAddress(value.c_str());
            }
        } else if (argument == "--help" || argument == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (!argument.empty() && argument[0] == '-') {
            return usage("unknown option " + argument);
        } else if (patchPath.empty()) {
            patchPath = argument;
        } else {
            return usage("one patch file only");
        }
    }
    if (patchPath.empty()) {
        return usage("no patch file given");
    }
    JServerAdmission::setAllowedHosts(std::move(allowedHosts));
    JServerAdmission::setAllowedOrigins(std::move(allowedOrigins));

    // The modules' debug lines go to standard error: the host's default debug sink.
    std::error_code error;
    for (const std::string& folder : pluginFolders) {
        if (!std::filesystem::is_directory(folder, error)) {
            return usage("no plug-in folder " + folder);
        }
    }
    if (pluginFolders.empty()) {
        pluginFolders.push_back(defaultPluginFolder());
        if (!std::filesystem::is_directory(pluginFolders.back(), error)) {
            std::fprintf(stderr, "patchhost: no plug-in folder %s; only built-in modules\n",
                         pluginFolders.back().c_str());
            pluginFolders.clear();
        }
    }

    registerBuiltinModules();
    JPluginLoader loader;
    std::vector<std::string> loadErrors;
    for (const std::string& folder : pluginFolders) {
        loader.loadFolder(folder, loadErrors);
    }
    for (const std::string& line : loadErrors) {
        std::fprintf(stderr, "patchhost: plug-in not loaded: %s\n", line.c_str());
    }

    {
        // Destroyed before the loader unloads the libraries its modules come from.
        auto hosted = std::make_unique<HostedPatch>();
        ListenLines listenLines(hosted->patch, stderr);  // before the start values start servers
        try {
            loadPatchFile(patchPath, *hosted);
        } catch (const PatchFileError& e) {
            std::fprintf(stderr, "patchhost: %s\n", e.what());
            return kExitPatchError;
        }
        Console console(*hosted, stdout, stderr);
        if (isatty(STDIN_FILENO)) {
            console.setPrompt(kPrompt);
            listenLines.setPrompt(kPrompt);
            console.showPrompt();
        }
        runHostLoop(*hosted, console, STDIN_FILENO, stopSignals.stopRequests());
    }
    releasePictureCaches();
    return 0;
}
