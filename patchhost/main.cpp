// patchhost: loads the plug-ins, runs a patch file and takes console commands until told to stop.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "CommandLine.h"
#include "Console.h"
#include "HostLoop.h"
#include "JBindAddress.h"
#include "JPluginLoader.h"
#include "JServerAdmission.h"
#include "JSocket.h"
#include "ListenLines.h"
#include "PatchFile.h"
#include "PictureFile.h"
#include "PlatformConsoleInput.h"
#include "PlatformFiles.h"
#include "PlatformProcess.h"
#include "PlatformStandardStreams.h"
#include "PluginFolders.h"
#include "PrintModule.h"
#include "ServiceNotify.h"
#include "SetKey.h"
#include "StopSignals.h"
#include "TemplateCheck.h"
#include "TerminalConsole.h"
#include "TlsFiles.h"
#include "Version.h"

namespace {

constexpr int kExitPatchError = 1;
constexpr int kExitUsage = 2;

int usage(const std::string& problem) {
    std::fprintf(stderr, "patchhost: %s\n%s", problem.c_str(), usageText().c_str());
    return kExitUsage;
}

// The plug-in folders to load, absolute (the default patch may run in another folder), or the
// problem with one that is not there. An empty list gives the default folder, or none.
std::string pluginFoldersOf(const CommandLine& line, std::vector<std::string>& folders) {
    std::error_code error;
    for (const std::string& folder : line.pluginFolders) {
        if (!std::filesystem::is_directory(folder, error)) {
            return "no plug-in folder " + folder;
        }
        folders.push_back(std::filesystem::absolute(folder, error).string());
    }
    useDefaultPluginFolderIfNone(folders, stderr);
    return "";
}

void loadPlugins(JPluginLoader& loader, const std::vector<std::string>& folders) {
    registerBuiltinModules();
    std::vector<std::string> loadErrors;
    for (const std::string& folder : folders) {
        loader.loadFolder(folder, loadErrors);
    }
    for (const std::string& line : loadErrors) {
        std::fprintf(stderr, "patchhost: plug-in not loaded: %s\n", line.c_str());
    }
}

// --version: the host's version and each plug-in's, of the folders the command line gives.
int showVersions(const CommandLine& line) {
    std::vector<std::string> pluginFolders;
    if (const std::string problem = pluginFoldersOf(line, pluginFolders); !problem.empty()) {
        return usage(problem);
    }
    JPluginLoader loader;
    loadPlugins(loader, pluginFolders);
    writeVersions(stdout, loader);
    return 0;
}

// How the patch runs, beyond its file.
struct RunOptions {
    bool keyShown = true;  // the start lines write out the set requests' key
    bool showRequests = false;
    std::string pluginFolderNote;  // what an unknown class's error adds about the plug-in folders
};

// Loads the patch and runs it until told to stop; the exit status.
int runPatch(const std::string& patchPath, int stopRequests, const RunOptions& options) {
    // Destroyed before the loader unloads the libraries its modules come from.
    auto hosted = std::make_unique<HostedPatch>();
    hosted->pluginFolderNote = options.pluginFolderNote;
    ListenLines listenLines(hosted->patch, stderr);  // before the start values start servers
    listenLines.setKeyShown(options.keyShown);
    ServiceNotify service(*hosted, stderr);
    try {
        LoadWarnings warnings;
        loadPatchFile(patchPath, *hosted, &warnings);
        for (const std::string& warning : warnings) {
            std::fprintf(stderr, "patchhost: warning: %s\n", warning.c_str());
        }
    } catch (const PatchFileError& e) {
        std::fprintf(stderr, "patchhost: %s\n", e.what());
        return kExitPatchError;
    }
    service.patchStarted();
    Console console(*hosted, stdout, stderr);
    console.showRequests(options.showRequests);
    platform::ConsoleInput input;
    TerminalConsole terminal(console, listenLines, input.terminalOutput());
    runHostLoop(*hosted, console, &input, stopRequests, terminal.editor());
    service.stopping();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // A service manager may start it with standard input closed: it must read an end there.
    platform::openClosedStandardStreams();
    // Before any thread exists, so that every later thread leaves these signals to it.
    StopSignals stopSignals;
    platform::ignoreBrokenPipes();  // a closed reader of standard output must not kill the patch
    platform::writeStandardStreamsAsBytes();

    CommandLine line;
    if (const std::string problem = readCommandLine(argc, argv, line); !problem.empty()) {
        return usage(problem);
    }
    if (line.help) {
        std::fputs(usageText().c_str(), stdout);
        return 0;
    }
    if (line.version) {
        return showVersions(line);
    }
    if (!line.templatesToCheck.empty()) {
        const bool clean = checkTemplateFiles(line.templatesToCheck, stdout, stderr);
        if (line.patchPath.empty()) {
            return clean ? 0 : kExitPatchError;
        }
    }
    const bool useDefault = line.patchPath.empty();
    if (useDefault && line.defaultPatch.empty()) {
        return usage("no patch file given");
    }
    std::vector<std::string> pluginFolders;
    if (const std::string problem = pluginFoldersOf(line, pluginFolders); !problem.empty()) {
        return usage(problem);
    }
    // The last --bind counts; a servers' address that cannot be bound is refused before any
    // server would fail on it.
    if (!line.bindAddresses.empty()) {
        if (const std::string problem = bindAddressProblem(line.bindAddresses.back()); !problem.empty()) {
            return usage("--bind: " + problem);
        }
        JServerSocket::setBindAddress(line.bindAddresses.back().c_str());
    }
    const SetKeyChoice setKey =
        chooseSetKey(line.setKey, line.setKeyFile, JServerSocket::bindAddress().str(), line.allowedHosts);
    if (!setKey.error.empty()) {
        return usage(setKey.error);
    }
    for (const std::string& warning : setKey.warnings) {
        std::fprintf(stderr, "%s\n", warning.c_str());
    }
    JServerAdmission::setChangeKey(setKey.key);
    JServerAdmission::setAllowedHosts(line.allowedHosts);
    JServerAdmission::setAllowedOrigins(line.allowedOrigins);
    const TlsChoice tls = readTlsFiles(line.tlsCertificate, line.tlsKey);
    if (!tls.usageError.empty()) {
        return usage(tls.usageError);
    }
    if (!tls.error.empty()) {
        std::fprintf(stderr, "patchhost: %s\n", tls.error.c_str());
        return kExitPatchError;
    }
    JServerAdmission::setTlsCredentials(tls.credentials);
    if (useDefault && !line.defaultFolder.empty()) {
        if (const std::string problem = platform::changeFolder(line.defaultFolder); !problem.empty()) {
            std::fprintf(stderr, "patchhost: cannot run in %s: %s\n", line.defaultFolder.c_str(),
                         problem.c_str());
            return kExitPatchError;
        }
    }

    // The modules' debug lines go to standard error: the host's default debug sink.
    JPluginLoader loader;
    loadPlugins(loader, pluginFolders);
    const std::string leftOut = defaultFolderLeftOut(line.pluginFolders);
    RunOptions options{setKey.made, line.showRequests, ""};
    if (!leftOut.empty()) {
        options.pluginFolderNote = "--plugins replaces the default plug-in folder " + leftOut +
                                   ", whose plug-ins are not loaded: add --plugins " + leftOut +
                                   " to load them too";
    }
    const int status =
        runPatch(useDefault ? line.defaultPatch : line.patchPath, stopSignals.stopRequests(), options);
    // The TLS library's objects go while it is there: its own clean-up runs at exit.
    JServerAdmission::setTlsCredentials(nullptr);
    releasePictureCaches();
    return status;
}
