// The manual page: its fixed sections written here, its options and commands taken from the
// tables of the command line and the console.
#include "ManualPage.h"

#include <vector>

#include "CommandLine.h"
#include "Console.h"

namespace {

// A help text's lines are where --help breaks them; the page lets man fill its own lines.
std::string oneLine(std::string text) {
    for (char& c : text) {
        if (c == '\n') {
            c = ' ';
        }
    }
    return text;
}

// The text is escaped before the font codes go around it, so \fB and \fR stay live while a
// backslash in the text prints as one. The result is finished roff: passing it to roffText again
// would print the font codes as words.
std::string bold(const std::string& text) { return "\\fB" + roffText(text) + "\\fR"; }
std::string italic(const std::string& text) { return "\\fI" + roffText(text) + "\\fR"; }

// An option named --plugins with the value DIR gives \fB\-\-plugins\fR \fIDIR\fR; one with an
// empty value gives the bold name alone, with no trailing space.
std::string optionWithValue(const OptionHelp& option) {
    return bold(option.name) + (option.value.empty() ? "" : " " + italic(option.value));
}

}  // namespace

std::string roffText(const std::string& text) {
    std::string out;
    // Starts true because callers may put the result at the start of a line; elsewhere the added
    // \& has no width and does no harm.
    bool lineStart = true;
    for (char c : text) {
        if (lineStart && (c == '.' || c == '\'')) {
            out += "\\&";
        }
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            // A bare hyphen may be typeset as a typographic one, and an option copied from the
            // page or searched for in it would then not match.
            out += "\\-";
        } else {
            out += c;
        }
        // Set after the character is written, so it speaks of the next one: "a\n.b" becomes
        // "a\n\&.b", while the dot in "a.b" stays bare.
        lineStart = c == '\n';
    }
    return out;
}

// Roff knows a request only at the start of a line, so each section must end with a newline before
// the next .SH is added.
std::string manualPage(const std::string& version) {
    // The empty date keeps its place, so that the version lands in the field after it.
    std::string page = ".TH PATCHHOST 1 \"\" \"patchhost " + roffText(version) + "\" \"User Commands\"\n";
    page += ".SH NAME\npatchhost \\- run a data\\-flow patch of module plug\\-ins headless\n";

    page += ".SH SYNOPSIS\n.B patchhost\n";
    for (const OptionHelp& option : optionHelp()) {
        if (option.name != "--version" && option.name != "--help") {
            page += "[" + optionWithValue(option) + "]\n";
        }
    }
    // Without .br, filling would join this second form to the end of the first.
    page += "[" + italic("PATCH") + "]\n.br\n.B patchhost\n[" + bold("--plugins") + " " + italic("DIR") +
            "]\n" + bold("--version") + "\n";

    page += ".SH DESCRIPTION\n";
    const char* const paragraphs[] = {
        "patchhost loads every module plug-in of its plug-in folder, builds the patch that the patch "
        "file PATCH describes (modules, the links between their outputs and inputs, the values sent "
        "once it is built) and runs it. It takes console commands on standard input, one a line; at "
        "the end of its input the patch goes on running.",
        "The plug-in folder is the installation's lib/patchhost/plugins, unless --plugins names "
        "others. A patch file and the file names inside it are taken relative to the folder "
        "patchhost runs in.",
        "quit, Ctrl-C (SIGINT) and SIGTERM stop the patch cleanly; a patch that has not stopped 3 s "
        "later is ended at once with status 1, as is one whose stop signal comes twice.",
        "The print modules' values and the answers to commands go to standard output; errors, the "
        "servers' start lines and the modules' debug lines go to standard error.",
    };
    for (const char* paragraph : paragraphs) {
        // The pointers are compared, not the texts: .SH already opens a paragraph, so only the
        // later ones need .PP.
        page += std::string(paragraph == paragraphs[0] ? "" : ".PP\n") + roffText(paragraph) + "\n";
    }

    page += ".SH OPTIONS\n";
    for (const OptionHelp& option : optionHelp()) {
        // .TP takes the one line after it as the tag and what follows as the indented body. The
        // full stop is added here, so the tables' help texts must end without one.
        page += ".TP\n" + optionWithValue(option) + "\n" + roffText(oneLine(option.help)) + ".\n";
    }

    page += ".SH CONSOLE COMMANDS\n" +
            roffText(
                "A MODULE.TAG names a port by the module's name and the port's tag; a "
                "value or a file name is the rest of the line.") +
            "\n";
    for (const Console::CommandHelp& command : Console::commandHelp()) {
        page += ".TP\n" + bold(command.usage) + "\n" + roffText(command.help) + ".\n";
    }

    // These statuses are written by hand, so a change to the program's exit codes has to be
    // repeated here.
    page += ".SH EXIT STATUS\n" +
            roffText(
                "0 when the patch was stopped cleanly; 1 when the patch file could not be run, a "
                "template checked with --check-template shows anything other than it seems to, "
                "or the patch did not stop in time; 2 for an unknown option or a missing value.") +
            "\n";
    page += ".SH FILES\n.TP\n" + bold("/usr/lib/patchhost/plugins/") + "\n" +
            roffText("the plug-ins the installed patchhost loads by default") + "\n.TP\n" +
            bold("/etc/patchhost/") + "\n" +
            roffText(
                "the patches that the service patchhost@NAME runs (NAME.json); the package never changes "
                "or removes a file there") +
            "\n.TP\n" + bold("/lib/systemd/system/patchhost@.service") + "\n" +
            roffText("the unit that runs /etc/patchhost/NAME.json as the service patchhost@NAME") + "\n";
    page += ".SH SEE ALSO\n" +
            roffText("/usr/share/doc/patchhost/README.md, and writing-a-module.md beside it") + "\n";
    return page;
}
