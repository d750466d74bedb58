// The options of patchhost as one table: name, value, help line and what the option sets.
#include "CommandLine.h"

#include <algorithm>

namespace {

// Turns the program's arguments into the fields of a CommandLine and writes the usage text and the
// manual page's option list from the same table. readCommandLine walks argv, looks each option up
// by name, fetches its value when the row names one, and lets the row's function store it.
// usageText and optionHelp go through the rows in table order, so a new row is parsed and
// documented without a change to the functions. Nothing is kept between calls; results go to the
// caller's CommandLine or the return value.
struct Option {
    const char* name;
    const char* value;  // the value's name in the usage; null for an option without one
    const char* help;   // may hold line feeds, each continued under the first
    // A plain function pointer, so the lambdas in the table can capture nothing and reach the
    // settings only through line. An option without a value gets an empty string here, which its
    // function ignores.
    void (*apply)(CommandLine& line, const std::string& value);
};

// The order of the rows is the order of the usage text. A repeated option adds to the list when
// its field is a vector and replaces the earlier value otherwise, so "--set-key a --set-key b"
// leaves b.
const Option kOptions[] = {
    {"--plugins", "DIR",
     "load every plug-in of DIR, of each DIR given in turn\n(default: the installation's plug-in folder, or "
     "the\nbuild's)",
     [](CommandLine& line, const std::string& value) { line.pluginFolders.push_back(value); }},
    {"--bind", "ADDRESS",
     "address the modules' servers listen on (default 127.0.0.1;\n0.0.0.0 or :: reaches every interface, "
     "unauthenticated)",
     [](CommandLine& line, const std::string& value) { line.bindAddresses.push_back(value); }},
    {"--allow-host", "NAME",
     "a host name browsers may reach the servers by, besides\nlocalhost, 127.0.0.1, [::1] and the bind "
     "address (for\n0.0.0.0 or ::, every address and the machine's own name)",
     [](CommandLine& line, const std::string& value) { line.allowedHosts.push_back(value); }},
    {"--allow-origin", "ORIGIN", "a web origin (http://name:port) whose pages may set values",
     [](CommandLine& line, const std::string& value) { line.allowedOrigins.push_back(value); }},
    {"--set-key", "KEY",
     "the key set requests must carry (key=KEY in the query); made\nat random when the servers are "
     "reachable by a name other\nthan loopback (--bind, --allow-host); none turns it off",
     [](CommandLine& line, const std::string& value) { line.setKey = value; }},
    {"--set-key-file", "FILE",
     "the key of --set-key as the first line of FILE, which only\nits owner and group may read (a key on "
     "the command line\nis seen by every user)",
     [](CommandLine& line, const std::string& value) { line.setKeyFile = value; }},
    {"--show-requests", nullptr, "a line for each request the servers answer (console:\nrequests on)",
     [](CommandLine& line, const std::string&) { line.showRequests = true; }},
    {"--tls-cert", "FILE",
     "serve https: TLS with the PEM certificate of FILE (the\ncertificates of its chain may follow it); "
     "needs --tls-key",
     [](CommandLine& line, const std::string& value) { line.tlsCertificate = value; }},
    {"--tls-key", "FILE",
     "the PEM private key of that certificate, which other users\nmust not be able to read",
     [](CommandLine& line, const std::string& value) { line.tlsKey = value; }},
    {"--check-template", "FILE",
     "check a page template: each unknown reference and each\nbackslash with its line, column and what the "
     "page "
     "shows;\nthen end (status 1 when there is any) unless a PATCH is given",
     [](CommandLine& line, const std::string& value) { line.templatesToCheck.push_back(value); }},
    {"--default-patch", "PATCH", "the patch to run when no PATCH is given (for scripts)",
     [](CommandLine& line, const std::string& value) { line.defaultPatch = value; }},
    {"--default-folder", "DIR",
     "the folder the default patch runs in, its file names taken\nfrom there (the options' own paths are "
     "not)",
     [](CommandLine& line, const std::string& value) { line.defaultFolder = value; }},
    {"--version", nullptr, "the version of patchhost and of each plug-in it loads",
     [](CommandLine& line, const std::string&) { line.version = true; }},
    {"--help", nullptr, "this text", [](CommandLine& line, const std::string&) { line.help = true; }},
};

constexpr std::size_t kHelpColumn = 19;

// Matches whole names only: neither a shortened name nor "--bind=ADDRESS" is found. -h has no row
// of its own and so is missing from the usage text. The returned pointer is into the constant
// table and needs no release.
const Option* optionNamed(const std::string& name) {
    for (const Option& option : kOptions) {
        if (name == option.name || (name == "-h" && std::string(option.name) == "--help")) {
            return &option;
        }
    }
    return nullptr;
}

}  // namespace

std::string readCommandLine(int argc, char** argv, CommandLine& line) {
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // A lone "-" counts as a patch path, not as an option. Options and the patch may come in
        // any order.
        if (argument.empty() || argument[0] != '-' || argument == "-") {
            if (!line.patchPath.empty()) {
                return "one patch file only";
            }
            line.patchPath = argument;
            continue;
        }
        const Option* option = optionNamed(argument);
        if (!option) {
            return "unknown option " + argument;
        }
        std::string value;
        if (option->value) {
            if (i + 1 >= argc) {
                return argument + " needs a value";
            }
            // The value is the next argument whatever it looks like, so "--bind --help" binds to
            // "--help" and shows no help. Advancing i keeps the loop from reading the value again
            // as an argument.
            value = argv[++i];
        }
        // Settings are stored as they are read, so after a later error line still holds what came
        // before it.
        option->apply(line, value);
    }
    return "";
}

std::string usageText() {
    constexpr std::size_t kWidth = 80;
    const std::string lead = "usage: patchhost";
    std::string usage = lead;
    std::size_t lineStart = 0;
    const auto addToUsage = [&](const std::string& item) {
        // The 1 is the blank put before the item. The first three options bring the line to 69
        // characters; "[--allow-origin ORIGIN]" would make it 93, so it starts a new line,
        // indented by the width of lead to stand under the first option.
        if (usage.size() - lineStart + 1 + item.size() > kWidth) {
            usage += "\n";
            lineStart = usage.size();
            usage += std::string(lead.size(), ' ');
        }
        usage += " " + item;
    };
    std::string lines;
    for (const Option& option : kOptions) {
        std::string name = std::string(option.name) + (option.value ? std::string(" ") + option.value : "");
        addToUsage("[" + name + "]");
        std::string help = option.help;
        std::string indent(kHelpColumn, ' ');
        name = "  " + name;
        // At least one blank must part name and help. "  --bind ADDRESS" has 16 characters and is
        // padded to 19; "  --allow-host NAME" has 19 already, so its help starts on the next line.
        lines += name.size() + 1 > kHelpColumn ? name + "\n" + indent : name + indent.substr(name.size());
        // Indents the continued lines of the help. The step passes the line feed and the blanks
        // just inserted, so the search goes on in the text after them.
        for (std::size_t at = 0; (at = help.find('\n', at)) != std::string::npos; at += indent.size() + 1) {
            help.insert(at + 1, indent);
        }
        lines += help + "\n";
    }
    addToUsage("[PATCH]");
    return usage + "\n" + lines;
}

std::vector<OptionHelp> optionHelp() {
    std::vector<OptionHelp> options;
    for (const Option& option : kOptions) {
        // The null of an option without a value must become "" first, since a std::string cannot
        // be built from a null pointer.
        options.push_back({option.name, option.value ? option.value : "", option.help});
    }
    return options;
}
