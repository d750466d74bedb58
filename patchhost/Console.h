// The console commands that patchhost reads from standard input, one per line.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "HostedPatch.h"
#include "PortNames.h"
#include "RequestLines.h"

// The commands are those that help lists (a MODULE.TAG names a port by module name and tag;
// a value or a file name is the rest of the line after one blank). Replies and watched values
// go to out, one line each; empty lines and lines starting with '#' are skipped. A bad command
// writes one line "error: ..." to err and changes nothing. Host thread only.
class Console {
public:
    // Takes the patch's announcements, for watch, until destroyed.
    Console(HostedPatch& patch, std::FILE* output, std::FILE* errors);
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;
    ~Console();

    // Runs one line (without its line break), then shows the prompt. False when it asked to quit.
    bool execute(const std::string& line);
    // Writes the error of a line refused before it could run, such as one too long to keep.
    void refuse(const std::string& message) { fail(message); }

    // The commands as help lists them, in its order: a command's name and arguments, and what it
    // does. The manual page is written from the same rows.
    struct CommandHelp {
        std::string usage, help;
    };
    static std::vector<CommandHelp> commandHelp();

    // Written to terminal after each command, for a person typing there; none by default.
    void setPrompt(std::string text, std::FILE* terminal) {
        requestLines.setPrompt(text, terminal);
        prompt = std::move(text);
        promptStream = terminal;
    }
    void showPrompt();
    // The lines of the requests the servers answer, on the error stream (requests on); none by
    // default.
    void showRequests(bool on) { requestLines.show(on); }

private:
    // A command line's words: the command, what follows it (rest), its first word, what
    // follows that one blank (value, which a text to send is), and the second word.
    struct Arguments {
        std::string command, rest, first, value, second;
        bool hasValue = false;
    };
    // How many words a command takes, checked once for all commands before its handler runs.
    enum class Shape { none, word, twoWords, wordAndValue, optionalWord, upToTwoWords, restOfLine };
    struct Command {
        const char* name;
        const char* usage;  // the arguments as help shows them
        const char* help;
        Shape shape;
        const char* needs;  // the arguments as an error names them
        bool (*handler)(Console& console, const Arguments& arguments);  // false: quit
    };
    static const Command kCommands[];

    bool run(const std::string& line);
    bool argumentsFit(const Command& command, const Arguments& arguments);
    void help();
    void send(const std::string& target, const std::string& value, bool hasValue);
    void get(const std::string& target);
    void list();
    void listModule(const std::string& name, const std::string& port);
    void links();
    void link(const std::string& from, const std::string& to, bool add);
    void watch(const std::string& target);
    void unwatch(const std::string& target);
    void props(const std::string& name);
    void set(const std::string& target, const std::string& value, bool hasValue);
    void save(const std::string& file);
    void render(const std::string& file);
    void requests(const std::string& onOrOff);

    // Resolves MODULE.TAG to a port, or writes the error for command and gives nothing.
    std::optional<PortRef> port(const std::string& command, const std::string& target, PortSide side);
    void announced(JModuleObj& module, int output);
    void print(const std::string& line);
    void fail(const std::string& message);

    HostedPatch& hosted;
    std::FILE* out;
    std::FILE* err;
    std::string prompt;
    std::FILE* promptStream = nullptr;
    JPatch::AnnounceListener previousListener;
    struct Watch {
        const JModuleObj* module;
        int output;
        std::string name;  // MODULE.TAG as the command gave it
    };
    std::vector<Watch> watches;  // in the order they were asked for
    RequestLines requestLines;
};
