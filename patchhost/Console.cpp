// Parsing and running console commands against the running patch.
#include "Console.h"

#include <algorithm>

#include "ControlEscaping.h"
#include "JException.h"
#include "MessageText.h"
#include "NearestName.h"
#include "OutputLines.h"
#include "PatchFile.h"
#include "PatchPicture.h"
#include "PortAccess.h"
#include "PortValue.h"
#include "PropertyEditing.h"

namespace {

// Runs typed commands against a live patch and prints the values of watched outputs as they are
// announced. execute hands a line to run, which splits it, finds its row in kCommands, has
// argumentsFit check the words against the row's shape and calls the row's handler; the handler's
// method resolves names to modules and ports, acts, and reports through print or fail. A failed
// command does not end the console: only quit returns false. The constructor hooks into the
// patch's announce listener, which reads the list that watch and unwatch change, and the
// destructor puts the earlier listener back.
constexpr size_t kUsageWidth = 35;

// Where a tag names an input and an output both, get reads the output unless the tag says.
constexpr const char* kInputPrefix = "in:";
constexpr const char* kOutputPrefix = "out:";

// Only for words whose plural just adds an s: 1 gives "1 input", 0 gives "0 inputs".
std::string countOf(int count, const char* what) {
    return std::to_string(count) + " " + what + (count == 1 ? "" : "s");
}

// Splits off the next word (up to a blank); rest is what follows that one blank.
void nextWord(const std::string& text, std::string& word, std::string& rest, bool& hasRest) {
    // Only a space splits, not a tab, and only one is dropped: "m.text  hi" gives the word
    // "m.text" and the rest " hi", so a text value keeps its leading blanks. text must not be the
    // same string as word, which is overwritten before rest is cut from text.
    size_t blank = text.find(' ');
    if (blank == std::string::npos) {
        word = text;
        rest.clear();
        hasRest = false;
    } else {
        word = text.substr(0, blank);
        rest = text.substr(blank + 1);
        // True even when nothing follows the blank. That is how "set m.p " (an empty value)
        // differs from "set m.p" (no value), though rest is empty for both.
        hasRest = true;
    }
}

}  // namespace

// The commands in the order help lists them; a name given twice is one command with two ways
// of writing it, run by its first row.
const Console::Command Console::kCommands[] = {
    {"send", "MODULE.INPUT VALUE", "sends a value to an input (a text is the rest of the line)",
     Shape::wordAndValue, "MODULE.TAG VALUE",
     [](Console& c, const Arguments& a) {
         c.send(a.first, a.value, a.hasValue);
         return true;
     }},
    {"get", "MODULE.TAG", "the output's current value; with no such output, the input's last value",
     Shape::word, "MODULE.TAG",
     [](Console& c, const Arguments& a) {
         c.get(a.first);
         return true;
     }},
    {"get", "MODULE.in:TAG", "the input's last value, where an output has the tag too (XServer2)",
     Shape::word, "MODULE.TAG", nullptr},
    {"list", "", "one line per module: class, number of inputs and outputs, links", Shape::upToTwoWords,
     "a module name and a port",
     [](Console& c, const Arguments& a) {
         // Serves all three forms of list, since the later rows have no handler. When only a
         // module is given, second is empty, which listModule takes as all ports.
         if (a.first.empty()) {
             c.list();
         } else {
             c.listModule(a.first, a.second);
         }
         return true;
     }},
    {"list", "MODULE", "the module's ports: index, tag, type, links; alike ones in ranges",
     Shape::upToTwoWords, "", nullptr},
    {"list", "MODULE PORT", "the inputs and outputs of that tag", Shape::upToTwoWords, "", nullptr},
    {"links", "", "every link, one per line", Shape::none, "",
     [](Console& c, const Arguments&) {
         c.links();
         return true;
     }},
    {"link", "MODULE.OUTPUT MODULE.INPUT", "links an output to an input of the same type", Shape::twoWords,
     "MODULE.OUTPUT MODULE.INPUT",
     [](Console& c, const Arguments& a) {
         c.link(a.first, a.second, true);
         return true;
     }},
    {"unlink", "MODULE.OUTPUT MODULE.INPUT", "removes that link", Shape::twoWords,
     "MODULE.OUTPUT MODULE.INPUT",
     [](Console& c, const Arguments& a) {
         c.link(a.first, a.second, false);
         return true;
     }},
    {"watch", "MODULE.OUTPUT", "prints each new value of the output as it is announced", Shape::word,
     "MODULE.OUTPUT",
     [](Console& c, const Arguments& a) {
         c.watch(a.first);
         return true;
     }},
    {"unwatch", "[MODULE.OUTPUT]", "stops watching the output, or every output", Shape::optionalWord,
     "MODULE.OUTPUT",
     [](Console& c, const Arguments& a) {
         // Without an argument first is empty, which unwatch takes as every watched output.
         c.unwatch(a.first);
         return true;
     }},
    {"props", "MODULE", "the module's properties: name, kind, value, bounds or choices", Shape::word,
     "a module name",
     [](Console& c, const Arguments& a) {
         c.props(a.first);
         return true;
     }},
    {"set", "MODULE.PROPERTY VALUE", "edits a property (on and off for choices)", Shape::wordAndValue,
     "MODULE.PROPERTY VALUE",
     [](Console& c, const Arguments& a) {
         c.set(a.first, a.value, a.hasValue);
         return true;
     }},
    {"save", "FILE", "writes the running patch as a patch file", Shape::restOfLine, "a file name",
     [](Console& c, const Arguments& a) {
         c.save(a.rest);  // a file name is the rest of the line, blanks and all
         return true;
     }},
    {"render", "FILE", "draws the patch to a .png or .svg file", Shape::restOfLine, "a file name",
     [](Console& c, const Arguments& a) {
         c.render(a.rest);
         return true;
     }},
    {"requests", "on|off", "a line for each request the servers answer, or no more", Shape::word, "on or off",
     [](Console& c, const Arguments& a) {
         c.requests(a.first);
         return true;
     }},
    {"help", "", "this list", Shape::none, "",
     [](Console& c, const Arguments&) {
         c.help();
         return true;
     }},
    {"quit", "", "stops the patch and ends patchhost", Shape::none, "",
     [](Console&, const Arguments&) { return false; }},
};

namespace {

// The command names, for the error that meets an unknown one: "send, get, ..., quit".
template <typename Commands>
std::string commandNames(const Commands& commands) {
    std::string names, previous;
    for (const auto& command : commands) {
        // Compares with the row just before only, so rows that share a name must stand next to
        // each other in the table or the name is listed twice.
        if (command.name != previous) {
            names += (names.empty() ? "" : ", ") + std::string(command.name);  // get and list more than once
        }
        previous = command.name;
    }
    return names;
}

// True for an empty string too, as the search then finds nothing.
bool blank(const std::string& text) { return text.find_first_not_of(" \t") == std::string::npos; }

}  // namespace

// The listener holds this, so the console must stay at its address while it is installed. The
// listener found here is kept and called first, so whoever set it still hears of every
// announcement.
Console::Console(HostedPatch& patch, std::FILE* output, std::FILE* errors)
    : hosted(patch), out(output), err(errors), requestLines(patch.patch, errors) {
    previousListener = hosted.patch.setAnnounceListener([this](JModuleObj& module, int n) {
        if (previousListener) {
            previousListener(module, n);
        }
        announced(module, n);
    });
}

// Puts back the listener found at construction, whatever is installed by now. Listeners set on the
// same patch after this one must therefore be taken off before the console goes.
Console::~Console() { hosted.patch.setAnnounceListener(std::move(previousListener)); }

// Values come from network clients and files: their control characters are escaped, so that
// none reaches the terminal as an escape sequence and no zero byte cuts the line.
void Console::print(const std::string& text) {
    output_lines::write(out, control_escaping::escapeControls(text) + "\n");
}

// Line feeds are escaped as well, so an error that quotes odd input still takes one line.
void Console::fail(const std::string& message) {
    output_lines::write(
        err,
        "error: " + control_escaping::escapeControls(message, control_escaping::LineFeeds::escape) + "\n");
}

// Does nothing until both a prompt text and a stream for it are set. No line feed is added, so the
// input follows the prompt on its line.
void Console::showPrompt() {
    if (prompt.empty() || !promptStream) {
        return;
    }
    output_lines::write(promptStream, prompt);
}

std::vector<Console::CommandHelp> Console::commandHelp() {
    std::vector<CommandHelp> rows;
    for (const Command& command : kCommands) {
        // The blank is added only where the command has arguments, so "help" gets none at its end.
        // Rows that share a name all appear, since each shows another way of writing the command.
        rows.push_back(
            {std::string(command.name) + (*command.usage ? " " : "") + command.usage, command.help});
    }
    return rows;
}

void Console::help() {
    for (CommandHelp& row : commandHelp()) {
        // Pads to 35 columns, but leaves at least one blank before the help if a usage is longer.
        // "unlink MODULE.OUTPUT MODULE.INPUT" has 33 characters and gets two blanks. Only the copy
        // from commandHelp is changed, not the table.
        row.usage.resize(std::max(row.usage.size() + 1, kUsageWidth), ' ');
        print(row.usage + row.help);
    }
}

bool Console::execute(const std::string& line) {
    // The prompt comes after the command's own output. Empty lines, comments and failed commands
    // also bring it back, as run returns true for them; after quit none is shown.
    const bool goOn = run(line);
    if (goOn) {
        showPrompt();
    }
    return goOn;
}

// Checks how many words were given, not what they mean. On false the error has been printed
// already, so the caller must not report it again. Blanks and tabs after the last word are
// accepted.
bool Console::argumentsFit(const Command& command, const Arguments& a) {
    const std::string name = command.name;
    const auto needs = [&] {
        fail(name + " needs " + command.needs);
        return false;
    };
    const auto takesOnly = [&](const std::string& beyond) {
        if (blank(beyond)) {
            return true;
        }
        // Quotes the whole argument text rather than only the surplus, so that the user sees the
        // line as it was split.
        fail(name + " takes only " + command.needs + ", not " + inQuotes(a.rest));
        return false;
    };
    std::string second, beyond;
    bool hasBeyond = false;
    // Splits value again because Arguments has no field for what follows the second word. For
    // "link a.x b.y z" value is "b.y z", second is "b.y" and beyond is "z", which is refused.
    nextWord(a.value, second, beyond, hasBeyond);
    switch (command.shape) {
        case Shape::none:
            if (!blank(a.rest)) {
                fail(name + " takes no arguments");
                return false;
            }
            return true;
        case Shape::word:
            return a.first.empty() ? needs() : takesOnly(a.value);
        case Shape::optionalWord:
            // An empty first word does not prove that nothing was given: "unwatch  m.out" with two
            // blanks has an empty first and the rest " m.out". Checking rest refuses that line,
            // where it would otherwise stop every watch.
            return a.first.empty() ? takesOnly(a.rest) : takesOnly(a.value);
        case Shape::twoWords:
            return a.first.empty() || a.second.empty() ? needs() : takesOnly(beyond);
        case Shape::upToTwoWords:
            // As with optionalWord, rest is checked when the first word is empty, so a doubled
            // blank before a module name is an error and not a plain list of all modules.
            return a.first.empty() ? takesOnly(a.rest) : takesOnly(beyond);
        case Shape::wordAndValue:
            // A missing value is let through, because only the command can judge it: send accepts
            // none for a text input, while set refuses it. Both are told by hasValue.
            return a.first.empty() ? needs() : true;
        case Shape::restOfLine:
            return a.rest.empty() ? needs() : true;
    }
    // Reached only by a shape without a case above; the command is then not run.
    return false;
}

bool Console::run(const std::string& rawLine) {
    std::string line = rawLine;
    // A line that ended in carriage return and line feed may still carry the carriage return,
    // which would otherwise become part of the last word or value.
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    const size_t first = line.find_first_not_of(" \t");
    // Blank lines and lines whose first character after blanks is # do nothing, so a command
    // script can hold both.
    if (first == std::string::npos || line[first] == '#') {
        return true;
    }
    Arguments arguments;
    bool hasRest = false, hasBeyond = false;
    std::string beyond;
    // The fields overlap on purpose, and each shape uses those it needs. "send m.in 1 2" gives the
    // command "send", rest "m.in 1 2", first "m.in", value "1 2" and second "1".
    nextWord(line.substr(first), arguments.command, arguments.rest, hasRest);
    nextWord(arguments.rest, arguments.first, arguments.value, arguments.hasValue);
    nextWord(arguments.value, arguments.second, beyond, hasBeyond);

    const Command* command = nullptr;
    for (const Command& candidate : kCommands) {
        // Keeps the first row of the name. The later rows of get and list have a null handler, so
        // choosing one of them would call a null pointer.
        if (!command && arguments.command == candidate.name) {
            command = &candidate;
        }
    }
    if (!command) {
        fail("unknown command " + inQuotes(arguments.command) + " (commands: " + commandNames(kCommands) +
             ")");
        return true;
    }
    if (!argumentsFit(*command, arguments)) {
        return true;
    }
    // A command that throws is reported and the console goes on; what it did before the throw
    // stays done. JException is thrown as a pointer, which the std::exception clause cannot catch,
    // so it needs a clause of its own.
    try {
        return command->handler(*this, arguments);
    } catch (JException* e) {
        fail(arguments.command + ": the module failed: " + takeMessage(e));
    } catch (const std::exception& e) {
        fail(arguments.command + ": " + e.what());
    }
    return true;
}

// Finds the port and, when there is none, prints the reason under the command's name. A caller
// that gets nullopt has only to return.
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
    // A text input may be sent nothing, which passes the empty string on. Other kinds need a
    // value, and saying so here is clearer than the complaint that "" is no number.
    if (!hasValue && valueKindOf(type) != JValueKind::string) {
        fail("send " + target + ": needs a value");
        return;
    }
    std::optional<PortValue> value = parseValue(type, text);
    if (!value) {
        fail("send " + target + ": " + inQuotes(text) + " is not " + kindDescription(type));
        return;
    }
    // Goes through hosted.inputs, the same object that get asks for the last value of an input.
    hosted.inputs.send(*input->module, input->index, *value);
}

// Looks up the module itself instead of leaving it to port, because the tag may belong to either
// side and the side is known only after the prefix has been read.
void Console::get(const std::string& target) {
    std::string name, tag;
    if (!splitPortName(target, name, tag)) {
        port("get", target, PortSide::output);  // says why
        return;
    }
    JModuleObj* module = hosted.patch.find(name);
    if (!module) {
        fail("get: " + noModuleNamed(hosted.patch, name));
        return;
    }
    std::optional<PortSide> side;
    if (tag.rfind(kInputPrefix, 0) == 0) {
        side = PortSide::input;
    } else if (tag.rfind(kOutputPrefix, 0) == 0) {
        side = PortSide::output;
    }
    if (side) {
        // Cuts through the first colon, which is the prefix's own, so a later one stays: "in:a:b"
        // becomes "a:b".
        tag.erase(0, tag.find(':') + 1);
    }
    // The index -1 stands for not found, and is also used to skip the side the prefix excludes.
    // For "m.in:X" output is -1 even if an output X exists, and the input is looked up below.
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
    // An output can be asked for its value, but for an input there is only the last one recorded,
    // and null until one has arrived.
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
            // Two separate tests, not an else: a link from a module to itself is listed once as
            // outgoing and once as incoming.
            if (link->from() == module) {
                linked += ", " + module->outputTag(link->output()).str() + " -> " + targetName(patch, *link);
            }
            if (link->to() == module) {
                linked += ", " + module->inputTag(link->input()).str() + " <- " + sourceName(patch, *link);
            }
        }
        // Each entry in linked starts with ", ", so substr(2) drops the first separator: ", out ->
        // b.in" becomes "out -> b.in".
        print(patch.nameOf(module) + " " + module->className() + ": " + countOf(module->inputCount, "input") +
              ", " + countOf(module->outputCount, "output") +
              (linked.empty() ? "; no links" : "; links " + linked.substr(2)));
    }
}

namespace {

// One port as list shows it. An empty links means the port is unlinked, and patternLength relies
// on that to keep linked ports out of ranges.
struct PortLine {
    int index;
    std::string tag;
    int type;
    std::string links;  // " <- a.b" or " -> a.b", each
};

// "int_12" as the stem "int_" and the number 12; false when the tag ends in no number.
bool numbered(const std::string& tag, std::string& stem, long& number) {
    // For "int_12" the last character that is no digit is at 3, so digits is 4. For a tag of
    // digits alone the search gives npos, and adding 1 wraps it to 0, which leaves an empty stem.
    const std::size_t digits = tag.find_last_not_of("0123456789") + 1;
    // At most six digits are taken, so stol below cannot overflow; a tag with a longer number
    // counts as unnumbered and gets a line of its own.
    if (digits == tag.size() || tag.size() - digits > 6) {
        return false;
    }
    stem = tag.substr(0, digits);
    number = std::stol(tag.substr(digits));
    return true;
}

// How many ports from first on repeat the pattern of the period ports that start there, the
// number in their tags going up by one each period (int_0 real_0 string_0 int_1 ...), all of
// one type each in the pattern and none linked.
std::size_t patternLength(const std::vector<PortLine>& ports, std::size_t first, std::size_t period) {
    std::string stem;
    long start = 0;
    if (!numbered(ports[first].tag, stem, start)) {
        return 0;
    }
    std::size_t length = 0;
    for (std::size_t j = first; j < ports.size(); ++j, ++length) {
        // The port at the same place in the first round. With period 3, port first + 4 is compared
        // with first + 1 and must carry the number start + 1. In the first round a port is
        // compared with itself, but must still carry the number start, so int_0 real_1 is no
        // pattern.
        const PortLine& like = ports[first + (j - first) % period];
        std::string likeStem;
        long number = 0, unused = 0;
        const bool fits = ports[j].links.empty() && ports[j].type == like.type &&
                          numbered(ports[j].tag, stem, number) && numbered(like.tag, likeStem, unused) &&
                          stem == likeStem && number == start + static_cast<long>((j - first) / period);
        if (!fits) {
            break;
        }
    }
    // Drops an unfinished last round: 7 fitting ports with period 3 count as 6, and the seventh is
    // looked at again by sideLines.
    return length - length % period;
}

// One line a port, except that three or more rounds of alike ports without links make one line:
// "inputs 2-101 int_0 ... int_99 integer".
std::vector<std::string> sideLines(const char* side, const std::vector<PortLine>& ports) {
    constexpr std::size_t kLongestPeriod = 3;
    constexpr std::size_t kFewestRounds = 3;
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < ports.size();) {
        std::size_t period = 0, length = 0;
        for (std::size_t p = 1; p <= kLongestPeriod; ++p) {
            const std::size_t l = patternLength(ports, i, p);
            // Of the periods with at least three full rounds the one that covers the most ports
            // wins, and the shorter period on a tie.
            if (l / p >= kFewestRounds && l > length) {
                period = p, length = l;
            }
        }
        if (length == 0) {
            lines.push_back("  " + std::string(side) + " " + std::to_string(ports[i].index) + " " +
                            ports[i].tag + " " + typeName(ports[i].type) + ports[i].links);
            ++i;
            continue;
        }
        std::string first, last, types;
        for (std::size_t k = 0; k < period; ++k) {
            first += " " + ports[i + k].tag;
            // The last round begins length - period after the first. With i 2, length 9 and period
            // 3 it starts at 8, and the line reads "2-10". The index range holds because
            // listModule passes the ports complete and in order.
            last += " " + ports[i + length - period + k].tag;
            types += " " + std::string(typeName(ports[i + k].type));
        }
        lines.push_back("  " + std::string(side) + "s " + std::to_string(ports[i].index) + "-" +
                        std::to_string(ports[i + length - 1].index) + first + " \u2026" + last + types);
        // Goes on behind the range. A range has at least three ports, so the loop always advances.
        i += length;
    }
    return lines;
}

}  // namespace

// Collects both sides before printing, since a tag may name an input, an output or both, and it is
// an error only when neither side has it.
void Console::listModule(const std::string& name, const std::string& port) {
    JPatch& patch = hosted.patch;
    JModuleObj* module = patch.find(name);
    if (!module) {
        fail("list: " + noModuleNamed(hosted.patch, name));
        return;
    }
    std::vector<PortLine> inputs, outputs;
    std::vector<std::string> tags;
    for (int n = 0; n < module->inputCount; ++n) {
        PortLine line{n, module->inputTag(n).str(), module->inputType(n), ""};
        for (JLinkObj* link : module->inputSet(n).links) {
            line.links += " <- " + sourceName(patch, *link);
        }
        // Recorded before the filter, so that a mistyped port can be compared with all tags of the
        // module for the suggestion.
        tags.push_back(line.tag);
        if (port.empty() || line.tag == port) {
            inputs.push_back(line);
        }
    }
    for (int n = 0; n < module->outputCount; ++n) {
        PortLine line{n, module->outputTag(n).str(), module->outputType(n), ""};
        for (JLinkObj* link : patch.linksFrom(module, n)) {
            line.links += " -> " + targetName(patch, *link);
        }
        tags.push_back(line.tag);
        if (port.empty() || line.tag == port) {
            outputs.push_back(line);
        }
    }
    if (!port.empty() && inputs.empty() && outputs.empty()) {
        fail("list: module " + inQuotes(name) + " has no port " + quotedExcerpt(port) +
             didYouMean(port, tags));
        return;
    }
    print(name + " " + module->className() + ": " + countOf(module->inputCount, "input") + ", " +
          countOf(module->outputCount, "output"));
    // One port asked for is shown alone, never in a range.
    for (const auto& [side, ports] : {std::pair{"input", &inputs}, std::pair{"output", &outputs}}) {
        const std::vector<std::string> lines =
            port.empty() ? sideLines(side, *ports) : sideLines(side, std::vector<PortLine>{});
        for (const std::string& line : lines) {
            print(line);
        }
        if (!port.empty()) {
            for (const PortLine& one : *ports) {
                print("  " + std::string(side) + " " + std::to_string(one.index) + " " + one.tag + " " +
                      typeName(one.type) + one.links);
            }
        }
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

// Serves link and unlink, which resolve their two names alike. The output is looked up first, and
// the first name that fails ends the command, so one line gives one error.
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
        // An empty string from linkPorts means that the link was made; otherwise it is the reason
        // for the refusal.
        const std::string problem = linkPorts(hosted.patch, *from, *to);
        if (!problem.empty()) {
            fail(std::string("link ") + both + ": " + problem);
        } else {
            print("linked " + both);
        }
        return;
    }
    for (JLinkObj* existing : hosted.patch.linksFrom(from->module, from->index)) {
        // Compares module and index, not the names typed. The method returns right after
        // disconnect, so one command removes at most one link and existing is not touched again.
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
        // A second entry for the same output would print each new value twice.
        if (w.module == output->module && w.output == output->index) {
            fail("watch: " + target + " is watched already");
            return;
        }
    }
    // Keeps the name as typed for the later messages. The module pointer serves only for
    // comparison in announced and unwatch.
    watches.push_back({output->module, output->index, target});
    print("watching " + target);
}

void Console::unwatch(const std::string& target) {
    if (target.empty()) {
        if (watches.empty()) {
            fail("unwatch: nothing is watched");
        }
        for (const Watch& w : watches) {
            // The names are printed before clear destroys them.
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
            // Printed before erase, which makes w invalid.
            print("unwatched " + w->name);
            watches.erase(w);
            return;
        }
    }
    fail("unwatch: " + target + " is not watched");
}

// Before the linked engines run: a watched value comes before what it causes downstream.
void Console::announced(JModuleObj& module, int output) {
    // Runs at every announcement of the patch, watched or not, so the value is fetched and
    // formatted only after a match.
    for (const Watch& w : watches) {
        if (w.module == &module && w.output == output) {
            print(w.name + " " + formatValue(fetchValue(module, output)));
        }
    }
}

void Console::props(const std::string& name) {
    JModuleObj* module = hosted.patch.find(name);
    if (!module) {
        fail("props: " + noModuleNamed(hosted.patch, name));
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
        fail("set: " + noModuleNamed(hosted.patch, name));
        return;
    }
    // hasValue and not an empty value decides, so "set m.p " with a blank at the end asks for the
    // empty text.
    if (!hasValue) {
        fail("set " + target + ": needs a value");
        return;
    }
    // An empty refusal means that the edit was accepted. Only then does the message go on to say
    // when it takes effect.
    std::string refusal = editProperty(*module, property, value);
    if (!refusal.empty()) {
        fail("set " + target + ": " + refusal);
    } else {
        print("set " + target + " " + value + whenItTakesEffect(*module, name, property));
    }
}

void Console::save(const std::string& file) {
    // savePatchFile reports failure by throwing, so "saved" is printed only once it has returned.
    // Other exceptions pass on to run, which reports them.
    try {
        savePatchFile(hosted, file);
        print("saved " + file);
    } catch (const PatchFileError& e) {
        fail(std::string("save: ") + e.what());
    }
}

void Console::render(const std::string& file) {
    // Unlike savePatchFile, renderPatch returns its problem as text, empty on success.
    std::string problem = renderPatch(hosted.patch, file);
    if (!problem.empty()) {
        fail("render: " + problem);
    } else {
        print("rendered " + file);
    }
}

void Console::requests(const std::string& onOrOff) {
    // The shape has only made sure that there is exactly one word. The comparison is
    // case-sensitive, so "On" is refused and the setting stays as it was.
    if (onOrOff != "on" && onOrOff != "off") {
        fail("requests takes on or off, not " + inQuotes(onOrOff));
        return;
    }
    requestLines.show(onOrOff == "on");
    print(onOrOff == "on" ? "showing requests (requests off stops it)" : "not showing requests");
}
