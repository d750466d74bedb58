// The console commands that patchhost reads from standard input, one per line.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "HostedPatch.h"
#include "PortNames.h"

// Commands (a MODULE.TAG names a port by module name and tag; a value or file name is the
// rest of the line after one blank):
//   send MODULE.TAG VALUE    the value, read as the input's type, arrives at the input
//   get MODULE.TAG           the output's current value, alone on a line
//   list                     the modules, their ports, tags and types
//   props MODULE             the module's properties
//   set MODULE.NAME VALUE    edits a property
//   save FILE                writes the running patch as a patch file
//   render FILE              draws the patch to a .png or .svg file
//   help, quit
// Empty lines and lines starting with '#' are skipped. A bad command writes one line
// "error: ..." to err and changes nothing. Host thread only.
class Console {
public:
    Console(HostedPatch& patch, std::FILE* output, std::FILE* errors)
        : hosted(patch), out(output), err(errors) {}

    // Runs one line (without its line break), then shows the prompt. False when it asked to quit.
    bool execute(const std::string& line);

    // Written to the error stream after each command, for a person at a terminal; none by default.
    void setPrompt(std::string text) { prompt = std::move(text); }
    void showPrompt();

private:
    bool run(const std::string& line);
    void help();
    void send(const std::string& target, const std::string& value, bool hasValue);
    void get(const std::string& target);
    void list();
    void props(const std::string& name);
    void set(const std::string& target, const std::string& value, bool hasValue);
    void save(const std::string& file);
    void render(const std::string& file);

    // Resolves MODULE.TAG to a port, or writes the error for command and gives nothing.
    std::optional<PortRef> port(const std::string& command, const std::string& target, PortSide side);
    void print(const std::string& line);
    void fail(const std::string& message);

    HostedPatch& hosted;
    std::FILE* out;
    std::FILE* err;
    std::string prompt;
};
