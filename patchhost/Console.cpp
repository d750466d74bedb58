// Parsing and running console commands against the running patch.
#include "Console.h"

#include <algorithm>

#include "JException.h"
#include "MessageText.h"
#include "PatchFile.h"
#include "PatchPicture.h"
#include "PortAccess.h"
#include "PortValue.h"
#include "PropertyEditing.h"

namespace {

// What help shows, one line a command, in this order.
struct CommandHelp {
    const char* usage;
    const char* what;
};
const CommandHelp kCommandHelp[] = {
    {"send MODULE.INPUT VALUE", "sends a value to an input (a text is the rest of the line)"},
    {"get MODULE.OUTPUT", "prints the output's current value"},
    {"list", "the modules with their ports, tags and types"},
    {"props MODULE", "the module's properties: name, kind, value, bounds or choices"},
    {"set MODULE.PROPERTY VALUE", "edits a property (on and off for choices)"},
    {"save FILE", "writes the running patch as a patch file"},
    {"render FILE", "draws the patch to a .png or .svg file"},
    {"help", "this list"},
    {"quit", "stops the patch and ends patchhost"},
};
constexpr size_t kUsageWidth = 28;

// The command names, for the error that meets an unknown one: "send, get, ..., quit".
std::string commandNames() {
    std::string names;
    for (const CommandHelp& command : kCommandHelp) {
        const std::string usage = command.usage;
        names += (names.empty() ? "" : ", ") + usage.substr(0, usage.find(' '));
    }
    return names;
}

// Splits off the next word (up to a blank); rest is what follows that one blank.
void nextWord(const std::string& text, std::string& word, std::string& rest, bool& hasRest) {
    size_t blank = text.find(' ');
    if (blank == std::string::npos) {
        word = text;
        rest.clear();
        hasRest = false;
    } else {
        word = text.substr(0, blank);
        rest = text.substr(blank + 1);
        hasRest = true;
    }
}

}  // namespace

void Console::print(const std::string& line) {
    std::fputs(line.c_str(), out);
    std::fputc('\n', out);
    std::fflush(out);
}

void Console::fail(const std::string& message) {
    std::fputs(("error: " + message + "\n").c_str(), err);
    std::fflush(err);
}

void Console::showPrompt() {
    if (prompt.empty()) return;
    std::fputs(prompt.c_str(), err);
    std::fflush(err);
}

void Console::help() {
    for (const CommandHelp& command : kCommandHelp) {
        std::string usage = command.usage;
        usage.resize(std::max(usage.size() + 1, kUsageWidth), ' ');
        print(usage + command.what);
    }
}

bool Console::execute(const std::string& line) {
    const bool goOn = run(line);
    if (goOn) showPrompt();
    return goOn;
}

bool Console::run(const std::string& rawLine) {
    std::string line = rawLine;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') return true;
    line = line.substr(first);

    std::string command, rest, target, value;
    bool hasRest = false, hasValue = false;
    nextWord(line, command, rest, hasRest);
    nextWord(rest, target, value, hasValue);

    auto noArguments = [&]() {
        if (rest.find_first_not_of(" \t") == std::string::npos) return true;
        fail(command + " takes no arguments");
        return false;
    };
    auto oneArgument = [&](const char* what) {
        if (target.empty()) {
            fail(command + " needs " + what);
            return false;
        }
        if (hasValue && value.find_first_not_of(" \t") != std::string::npos) {
            fail(command + " takes only " + what + ", not " + inQuotes(rest));
            return false;
        }
        return true;
    };

    try {
        if (command == "quit") {
            if (noArguments()) return false;
        } else if (command == "send") {
            if (target.empty()) fail("send needs MODULE.TAG VALUE");
            else send(target, value, hasValue);
        } else if (command == "get") {
            if (oneArgument("MODULE.TAG")) get(target);
        } else if (command == "list") {
            if (noArguments()) list();
        } else if (command == "props") {
            if (oneArgument("a module name")) props(target);
        } else if (command == "set") {
            if (target.empty()) fail("set needs MODULE.PROPERTY VALUE");
            else set(target, value, hasValue);
        } else if (command == "save" || command == "render") {
            // A file name is the rest of the line, blanks and all.
            if (rest.empty()) fail(command + " needs a file name");
            else if (command == "save") save(rest);
            else render(rest);
        } else if (command == "help") {
            if (noArguments()) help();
        } else {
            fail("unknown command " + inQuotes(command) + " (commands: " + commandNames() + ")");
        }
    } catch (JException* e) {
        fail(command + ": the module failed: " + takeMessage(e));
    } catch (const std::exception& e) {
        fail(command + ": " + e.what());
    }
    return true;
}

std::optional<PortRef> Console::port(const std::string& command, const std::string& target,
                                     PortSide side) {
    std::string problem;
    std::optional<PortRef> found = findPort(hosted.patch, target, side, problem);
    if (!found) fail(command + ": " + problem);
    return found;
}

void Console::send(const std::string& target, const std::string& text, bool hasValue) {
    const std::optional<PortRef> input = port("send", target, PortSide::input);
    if (!input) return;
    const int type = input->module->inputType(input->index);
    if (!hasValue && valueKindOf(type) != JValueKind::string) {
        fail("send " + target + ": needs a value");
        return;
    }
    std::optional<PortValue> value = parseValue(type, text);
    if (!value) {
        fail("send " + target + ": " + inQuotes(text) + " is not " + kindDescription(type));
        return;
    }
    sendValue(*input->module, input->index, *value);
}

void Console::get(const std::string& target) {
    const std::optional<PortRef> output = port("get", target, PortSide::output);
    if (output) print(formatValue(fetchValue(*output->module, output->index)));
}

void Console::list() {
    for (JModuleObj* module : hosted.patch.modules()) {
        print(hosted.patch.nameOf(module) + " " + module->className());
        for (int n = 0; n < module->inputCount; ++n)
            print("  input " + std::to_string(n) + " " + module->inputTag(n).str() + " " +
                  typeName(module->inputType(n)));
        for (int n = 0; n < module->outputCount; ++n)
            print("  output " + std::to_string(n) + " " + module->outputTag(n).str() + " " +
                  typeName(module->outputType(n)));
    }
}

void Console::props(const std::string& name) {
    JModuleObj* module = hosted.patch.find(name);
    if (!module) {
        fail("props: no module " + inQuotes(name));
        return;
    }
    for (const std::string& line : describeProperties(*module)) print(line);
}

void Console::set(const std::string& target, const std::string& value, bool hasValue) {
    std::string name, property;
    if (!splitPortName(target, name, property)) {
        fail("set: " + inQuotes(target) + " is not of the form MODULE.PROPERTY");
        return;
    }
    JModuleObj* module = hosted.patch.find(name);
    if (!module) {
        fail("set: no module " + inQuotes(name));
        return;
    }
    if (!hasValue) {
        fail("set " + target + ": needs a value");
        return;
    }
    std::string refusal = editProperty(*module, property, value);
    if (!refusal.empty()) fail("set " + target + ": " + refusal);
    else print("set " + target + " " + value);
}

void Console::save(const std::string& file) {
    try {
        savePatchFile(hosted, file);
        print("saved " + file);
    } catch (const PatchFileError& e) {
        fail(std::string("save: ") + e.what());
    }
}

void Console::render(const std::string& file) {
    std::string problem = renderPatch(hosted.patch, file);
    if (!problem.empty()) fail("render: " + problem);
    else print("rendered " + file);
}
