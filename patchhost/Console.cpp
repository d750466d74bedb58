// Parsing and running console commands against the running patch.
#include "Console.h"

#include <algorithm>

#include "ControlEscaping.h"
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
    {"get MODULE.TAG", "the output's current value; with no such output, the input's last value"},
    {"get MODULE.in:TAG", "the input's last value, where an output has the tag too (XServer2)"},
    {"list", "one line per module: class, number of inputs and outputs, links"},
    {"list MODULE", "the module's ports: side, index, tag, type, links"},
    {"links", "every link, one per line"},
    {"link MODULE.OUTPUT MODULE.INPUT", "links an output to an input of the same type"},
    {"unlink MODULE.OUTPUT MODULE.INPUT", "removes that link"},
    {"watch MODULE.OUTPUT", "prints each new value of the output as it is announced"},
    {"unwatch [MODULE.OUTPUT]", "stops watching the output, or every output"},
    {"props MODULE", "the module's properties: name, kind, value, bounds or choices"},
    {"set MODULE.PROPERTY VALUE", "edits a property (on and off for choices)"},
    {"save FILE", "writes the running patch as a patch file"},
    {"render FILE", "draws the patch to a .png or .svg file"},
    {"help", "this list"},
    {"quit", "stops the patch and ends patchhost"},
};
constexpr size_t kUsageWidth = 35;

// The command names, for the error that meets an unknown one: "send, get, ..., quit".
std::string commandNames() {
    std::string names, previous;
    for (const CommandHelp& command : kCommandHelp) {
        const std::string usage = command.usage;
        const std::string name = usage.substr(0, usage.find(' '));
        if (name != previous) {
            names += (names.empty() ? "" : ", ") + name;  // get and list twice
        }
        previous = name;
    }
    return names;
}

// Where a tag names an input and an output both, get reads the output unless the tag says.
constexpr const char* kInputPrefix = "in:";
constexpr const char* kOutputPrefix = "out:";

std::string countOf(int count, const char* what) {
    return std::to_string(count) + " " + what + (count == 1 ? "" : "s");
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

Console::Console(HostedPatch& patch, std::FILE* output, std::FILE* errors)
    : hosted(patch), out(output), err(errors) {
    previousListener = hosted.patch.setAnnounceListener([this](JModuleObj& module, int n) {
        if (previousListener) {
            previousListener(module, n);
        }
        announced(module, n);
    });
}

Console::~Console() { hosted.patch.setAnnounceListener(std::move(previousListener)); }

// Values come from network clients and files: their control characters are escaped, so that
// none reaches the terminal as an escape sequence and no zero byte cuts the line.
void Console::print(const std::string& text) {
    const std::string line = control_escaping::escapeControls(text);
    std::fwrite(line.data(), 1, line.size(), out);
    std::fputc('\n', out);
    std::fflush(out);
}

void Console::fail(const std::string& message) {
    const std::string line =
        "error: " + control_escaping::escapeControls(message, control_escaping::LineFeeds::escape) + "\n";
    std::fwrite(line.data(), 1, line.size(), err);
    std::fflush(err);
}

void Console::showPrompt() {
    if (prompt.empty()) {
        return;
    }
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
    if (goOn) {
        showPrompt();
    }
    return goOn;
}

bool Console::run(const std::string& rawLine) {
    std::string line = rawLine;
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') {
        return true;
    }
    line = line.substr(first);

    std::string command, rest, target, value;
    bool hasRest = false, hasValue = false;
    nextWord(line, command, rest, hasRest);
    nextWord(rest, target, value, hasValue);

    auto noArguments = [&]() {
        if (rest.find_first_not_of(" \t") == std::string::npos) {
            return true;
        }
        fail(command + " takes no arguments");
        return false;
    };
    // The words after target: second, and what follows it.
    std::string second, beyond;
    bool hasBeyond = false;
    nextWord(value, second, beyond, hasBeyond);
    // True when the arguments are count words (one: target; two: target and second).
    auto arguments = [&](int count, const char* what) {
        if (target.empty() || (count == 2 && second.empty())) {
            fail(command + " needs " + what);
            return false;
        }
        if ((count == 1 ? value : beyond).find_first_not_of(" \t") != std::string::npos) {
            fail(command + " takes only " + what + ", not " + inQuotes(rest));
            return false;
        }
        return true;
    };

    try {
        if (command == "quit") {
            if (noArguments()) {
                return false;
            }
        } else if (command == "send") {
            if (target.empty()) {
                fail("send needs MODULE.TAG VALUE");
            } else {
                send(target, value, hasValue);
            }
        } else if (command == "get") {
            if (arguments(1, "MODULE.TAG")) {
                get(target);
            }
        } else if (command == "list") {
            if (target.empty() && noArguments()) {
                list();
            } else if (!target.empty() && arguments(1, "a module name")) {
                listModule(target);
            }
        } else if (command == "links") {
            if (noArguments()) {
                links();
            }
        } else if (command == "link" || command == "unlink") {
            if (arguments(2, "MODULE.OUTPUT MODULE.INPUT")) {
                link(target, second, command == "link");
            }
        } else if (command == "watch") {
            if (arguments(1, "MODULE.OUTPUT")) {
                watch(target);
            }
        } else if (command == "unwatch") {
            if (target.empty() && noArguments()) {
                unwatch(std::string());
            } else if (!target.empty() && arguments(1, "MODULE.OUTPUT")) {
                unwatch(target);
            }
        } else if (command == "props") {
            if (arguments(1, "a module name")) {
                props(target);
            }
        } else if (command == "set") {
            if (target.empty()) {
                fail("set needs MODULE.PROPERTY VALUE");
            } else {
                set(target, value, hasValue);
            }
        } else if (command == "save" || command == "render") {
            // A file name is the rest of the line, blanks and all.
            if (rest.empty()) {
                fail(command + " needs a file name");
            } else if (command == "save") {
                save(rest);
            } else {
                render(rest);
            }
        } else if (command == "help") {
            if (noArguments()) {
                help();
            }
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

std::optional<PortRef> Console::port(const std::string& command, const std::string& target, PortSide side) {
    std::string problem;
    std::optional<PortRef> found = findPort(hosted.patch, target, side, problem);
    if (!found) {
        fail(command + ": " + problem);
    }
    return found;
}

void Console::send(const std::string& target, const std::string& text, bool hasValue) {
    const std::optional<PortRef> input = port("send", target, PortSide::input);
    if (!input) {
        return;
    }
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
    hosted.inputs.send(*input->module, input->index, *value);
}

void Console::get(const std::string& target) {
    std::string name, tag;
    if (!splitPortName(target, name, tag)) {
        port("get", target, PortSide::output);  // says why
        return;
    }
    JModuleObj* module = hosted.patch.find(name);
    if (!module) {
        fail("get: no module " + inQuotes(name));
        return;
    }
    std::optional<PortSide> side;
    if (tag.rfind(kInputPrefix, 0) == 0) {
        side = PortSide::input;
    } else if (tag.rfind(kOutputPrefix, 0) == 0) {
        side = PortSide::output;
    }
    if (side) {
        tag.erase(0, tag.find(':') + 1);
    }
    const int output = side == PortSide::input ? -1 : JPatch::outputIndex(*module, tag);
    if (output >= 0) {
        print(formatValue(fetchValue(*module, output)));
        return;
    }
    const int input = side == PortSide::output ? -1 : JPatch::inputIndex(*module, tag);
    if (input < 0) {
        const char* what = !side ? "output or input " : *side == PortSide::input ? "input " : "output ";
        fail("get: module " + inQuotes(name) + " has no " + what + inQuotes(tag));
        return;
    }
    if (const PortValue* last = hosted.inputs.last(*module, input)) {
        print(formatValue(*last));
    } else {
        fail("get: no value has reached input " + inQuotes(tag) + " of " + inQuotes(name) + " yet");
    }
}

void Console::list() {
    JPatch& patch = hosted.patch;
    for (JModuleObj* module : patch.modules()) {
        std::string linked;
        for (JLinkObj* link : patch.links()) {
            if (link->from() == module) {
                linked += ", " + module->outputTag(link->output()).str() + " -> " + targetName(patch, *link);
            }
            if (link->to() == module) {
                linked += ", " + module->inputTag(link->input()).str() + " <- " + sourceName(patch, *link);
            }
        }
        print(patch.nameOf(module) + " " + module->className() + ": " + countOf(module->inputCount, "input") +
              ", " + countOf(module->outputCount, "output") +
              (linked.empty() ? "; no links" : "; links " + linked.substr(2)));
    }
}

void Console::listModule(const std::string& name) {
    JPatch& patch = hosted.patch;
    JModuleObj* module = patch.find(name);
    if (!module) {
        fail("list: no module " + inQuotes(name));
        return;
    }
    print(name + " " + module->className() + ": " + countOf(module->inputCount, "input") + ", " +
          countOf(module->outputCount, "output"));
    const std::vector<JLinkObj*> all = patch.links();
    for (int n = 0; n < module->inputCount; ++n) {
        std::string line = "  input " + std::to_string(n) + " " + module->inputTag(n).str() + " " +
                           typeName(module->inputType(n));
        for (JLinkObj* link : all) {
            if (link->to() == module && link->input() == n) {
                line += " <- " + sourceName(patch, *link);
            }
        }
        print(line);
    }
    for (int n = 0; n < module->outputCount; ++n) {
        std::string line = "  output " + std::to_string(n) + " " + module->outputTag(n).str() + " " +
                           typeName(module->outputType(n));
        for (JLinkObj* link : patch.linksFrom(module, n)) {
            line += " -> " + targetName(patch, *link);
        }
        print(line);
    }
}

void Console::links() {
    const std::vector<JLinkObj*> all = hosted.patch.links();
    if (all.empty()) {
        print("no links");
    }
    for (JLinkObj* link : all) {
        print(sourceName(hosted.patch, *link) + " -> " + targetName(hosted.patch, *link));
    }
}

void Console::link(const std::string& fromName, const std::string& toName, bool add) {
    const char* command = add ? "link" : "unlink";
    const std::optional<PortRef> from = port(command, fromName, PortSide::output);
    if (!from) {
        return;
    }
    const std::optional<PortRef> to = port(command, toName, PortSide::input);
    if (!to) {
        return;
    }
    const std::string both = fromName + " -> " + toName;
    if (add) {
        const std::string problem = linkPorts(hosted.patch, *from, *to);
        if (!problem.empty()) {
            fail(std::string("link ") + both + ": " + problem);
        } else {
            print("linked " + both);
        }
        return;
    }
    for (JLinkObj* existing : hosted.patch.linksFrom(from->module, from->index)) {
        if (existing->to() == to->module && existing->input() == to->index) {
            hosted.patch.disconnect(existing);
            print("unlinked " + both);
            return;
        }
    }
    fail("unlink " + both + ": " + fromName + " is not linked to " + toName);
}

void Console::watch(const std::string& target) {
    const std::optional<PortRef> output = port("watch", target, PortSide::output);
    if (!output) {
        return;
    }
    for (const Watch& w : watches) {
        if (w.module == output->module && w.output == output->index) {
            fail("watch: " + target + " is watched already");
            return;
        }
    }
    watches.push_back({output->module, output->index, target});
    print("watching " + target);
}

void Console::unwatch(const std::string& target) {
    if (target.empty()) {
        if (watches.empty()) {
            fail("unwatch: nothing is watched");
        }
        for (const Watch& w : watches) {
            print("unwatched " + w.name);
        }
        watches.clear();
        return;
    }
    const std::optional<PortRef> output = port("unwatch", target, PortSide::output);
    if (!output) {
        return;
    }
    for (auto w = watches.begin(); w != watches.end(); ++w) {
        if (w->module == output->module && w->output == output->index) {
            print("unwatched " + w->name);
            watches.erase(w);
            return;
        }
    }
    fail("unwatch: " + target + " is not watched");
}

// Before the linked engines run: a watched value comes before what it causes downstream.
void Console::announced(JModuleObj& module, int output) {
    for (const Watch& w : watches) {
        if (w.module == &module && w.output == output) {
            print(w.name + " " + formatValue(fetchValue(module, output)));
        }
    }
}

void Console::props(const std::string& name) {
    JModuleObj* module = hosted.patch.find(name);
    if (!module) {
        fail("props: no module " + inQuotes(name));
        return;
    }
    for (const std::string& line : describeProperties(*module)) {
        print(line);
    }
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
    if (!refusal.empty()) {
        fail("set " + target + ": " + refusal);
    } else {
        print("set " + target + " " + value + whenItTakesEffect(*module, name, property));
    }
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
    if (!problem.empty()) {
        fail("render: " + problem);
    } else {
        print("rendered " + file);
    }
}
