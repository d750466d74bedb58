// patchhost's command line: one table of options, read into settings, and the usage text
// written from the same table.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct CommandLine {
    std::vector<std::string> pluginFolders;
    std::vector<std::string> bindAddresses;  // the last one counts
    std::vector<std::string> allowedHosts;
    std::vector<std::string> allowedOrigins;
    std::optional<std::string> setKey;      // the value of --set-key, when given
    std::optional<std::string> setKeyFile;  // that of --set-key-file
    bool showRequests = false;
    std::optional<std::string> tlsCertificate;  // the files of --tls-cert and --tls-key
    std::optional<std::string> tlsKey;
    std::string patchPath;
    // Run when no patch file is given, in defaultFolder when that is given.
    std::string defaultPatch;
    std::string defaultFolder;
    std::vector<std::string> templatesToCheck;
    bool help = false;
    bool version = false;
};

// Reads argv[1..argc-1] into line. Returns "" or the problem ("unknown option --x",
// "--bind needs a value", "one patch file only"); the caller shows it with the usage.
std::string readCommandLine(int argc, char** argv, CommandLine& line);

// The usage line and one line or two for each option, ending in a line feed.
std::string usageText();

// The options as the usage text shows them, in its order, for the manual page: the name, the
// value's name ("" for none) and the help, whose line feeds are where the usage text breaks it.
struct OptionHelp {
    std::string name, value, help;
};
std::vector<OptionHelp> optionHelp();
