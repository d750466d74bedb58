// Listing and editing a module's properties through getProperties and updateProperty.
#include "PropertyEditing.h"

#include <charconv>
#include <memory>
#include <optional>

#include "JException.h"
#include "JPersistence.h"
#include "JProperty.h"
#include "MessageText.h"
#include "NearestName.h"

namespace {

// Lists and changes a module's properties as text, telling integers, choices and strings apart by
// the dynamic type of each entry that getProperties returns. An edit starts in editProperty:
// copyOfProperty clones the named entry, setValue puts the text into the clone, and the module's
// updateProperty receives it only if setValue reported no problem. Problems travel back as text,
// with an empty string for success. whenItTakesEffect stands apart from this path and only looks
// up a note in a fixed table.
std::string labelOf(const JIntegerListProperty& choice, int index) {
    const auto* label = dynamic_cast<const JString*>(choice.labels.at(index));
    return label ? label->str() : std::string();
}

// The number must fill the whole text: "7x" and "7 " give false because reading stops before last,
// and a number too large for an int gives false through error.
bool readInteger(const std::string& text, int& value) {
    const char* last = text.data() + text.size();
    auto [end, error] = std::from_chars(text.data(), last, value);
    return !text.empty() && error == std::errc() && end == last;
}

}  // namespace

std::vector<std::string> describeProperties(JModuleObj& module) {
    std::vector<std::string> lines;
    JArray list = module.getProperties();
    for (int i = 0; i < list.size(); ++i) {
        auto* property = dynamic_cast<JProperty*>(list.at(i));
        if (!property) {
            continue;
        }
        std::string line = property->getName().str();
        if (auto* integer = dynamic_cast<JIntegerProperty*>(property)) {
            // A value from stored content may lie outside what the dialog offers: it is shown
            // apart from that range, which then reads as what set takes.
            const std::string range = std::to_string(integer->min) + ".." + std::to_string(integer->max);
            const bool outside = integer->value < integer->min || integer->value > integer->max;
            line += " integer " + std::to_string(integer->value) +
                    (outside ? " (stored; set takes " + range + ")" : " " + range);
        } else if (auto* choice = dynamic_cast<JIntegerListProperty*>(property)) {
            line += " choice " + std::to_string(choice->value);
            for (int c = 0; c < choice->labels.size(); ++c) {
                line += " " + std::to_string(c) + "=" + labelOf(*choice, c);
            }
        } else if (auto* text = dynamic_cast<JStringProperty*>(property)) {
            line += " string " + inQuotes(text->value.str());
        } else {
            line += " other " + inQuotes(property->textValue().str());
        }
        lines.push_back(line);
    }
    return lines;
}

namespace {

// A copy of the named property of list, or null with problem set to why there is none.
std::unique_ptr<JProperty> copyOfProperty(JArray& list, const std::string& name, std::string& problem) {
    // Collects the names passed during the search, so that didYouMean has them to suggest from
    // when no entry matches.
    std::vector<std::string> names;
    for (int i = 0; i < list.size(); ++i) {
        auto* property = dynamic_cast<JProperty*>(list.at(i));
        if (!property) {
            continue;
        }
        // The search ends at the first entry of this name, so a later one with the same name is
        // not reached.
        if (property->getName() == name.c_str()) {
            // The clone is cast back to JProperty for the caller, who owns it through the
            // unique_ptr. The entry in list stays as it was.
            return std::unique_ptr<JProperty>(dynamic_cast<JProperty*>(property->clone()));
        }
        names.push_back(property->getName().str());
    }
    problem = "no property " + quotedExcerpt(name) + didYouMean(name, names);
    return nullptr;
}

std::string setInteger(JIntegerProperty& integer, const std::string& name, const std::string& text) {
    int value = 0;
    if (!readInteger(text, value)) {
        return "property " + quotedExcerpt(name) + " takes an integer, not " + quotedExcerpt(text);
    }
    // Both ends of the range are allowed: with 0 to 9, "9" is stored, while "10" gives the message
    // and leaves integer.value unchanged.
    if (value < integer.min || value > integer.max) {
        return "property " + quotedExcerpt(name) + " takes " + std::to_string(integer.min) + " to " +
               std::to_string(integer.max) + ", not " + excerpt(text);
    }
    integer.value = value;
    return "";
}

// A choice is its entry's number or its label.
std::string setChoice(JIntegerListProperty& choice, const std::string& name, const std::string& text) {
    int value = -1;
    // A text that is wholly an integer is taken as an entry's number, and the labels are not
    // compared. With three entries, "2" picks the last one, even if another entry has the label
    // "2".
    if (!readInteger(text, value)) {
        for (int c = 0; c < choice.labels.size(); ++c) {
            if (labelOf(choice, c) == text) {
                // The loop goes on after a match, so of several entries with the same label the
                // last is chosen.
                value = c;
            }
        }
    }
    if (value >= 0 && value < choice.labels.size()) {
        choice.value = value;
        return "";
    }
    std::string choices;
    // Lists the entries in both accepted forms, for example "0 or off, 1 or on".
    for (int c = 0; c < choice.labels.size(); ++c) {
        choices += (c ? ", " : "") + std::to_string(c) + " or " + labelOf(choice, c);
    }
    return "property " + quotedExcerpt(name) + " takes " + choices + ", not " + quotedExcerpt(text);
}

// Puts text into the property as its kind reads it; "" or why not.
std::string setValue(JProperty& property, const std::string& name, const std::string& text) {
    if (auto* integer = dynamic_cast<JIntegerProperty*>(&property)) {
        return setInteger(*integer, name, text);
    }
    if (auto* choice = dynamic_cast<JIntegerListProperty*>(&property)) {
        return setChoice(*choice, name, text);
    }
    if (auto* string = dynamic_cast<JStringProperty*>(&property)) {
        // Any text fits a string property, the empty one included, so this branch reports no
        // problem.
        string->value = JString(text);
        return "";
    }
    return "property " + quotedExcerpt(name) + " is of a kind patchhost cannot edit";
}

}  // namespace

namespace {

// Settings whose change waits for something; {module} stands for the module's name.
struct DelayedSetting {
    const char* className;
    const char* property;
    const char* note;
};
// Entries are matched by class and property name together, so the same property name in another
// class gets no note. The text is appended to a message, hence the leading blank.
const DelayedSetting kDelayedSettings[] = {
    {"XServer2", "port",
     " (a running server keeps its port until it starts again: send {module}.readInput 0, then "
     "send {module}.readInput 1)"},
    {"XServer2", "htmlRefreshInterval", " (stored with the patch only: nothing reads it)"},
};

}  // namespace

std::string whenItTakesEffect(JModuleObj& module, const std::string& moduleName,
                              const std::string& property) {
    for (const DelayedSetting& setting : kDelayedSettings) {
        // className returns a character pointer; wrapping it in a std::string compares the
        // characters, not the addresses.
        if (property == setting.property && std::string(module.className()) == setting.className) {
            std::string note = setting.note;
            // The note for port contains {module} twice, so the search is repeated after each
            // replacement. The 8 is the length of "{module}" and must change with it.
            for (std::size_t at; (at = note.find("{module}")) != std::string::npos;) {
                note.replace(at, 8, moduleName);
            }
            return note;
        }
    }
    return "";
}

namespace {

// The integer entry under key of written, if any (the last, as a reader sees it).
std::optional<int> integerEntry(const JOutputStream& written, const std::string& key) {
    std::optional<int> value;
    for (const JOutputStream::Entry& entry : written.entries()) {
        if (const auto* integer = dynamic_cast<const JInteger*>(entry.value.get());
            integer && entry.key == key) {
            value = integer->value;
        }
    }
    return value;
}

// Whether the module's class keeps value as it is when its stored content holds it under key:
// a copy of the module is given its content with that entry changed and must write it back
// unchanged. The module itself is not changed.
bool contentKeeps(JModuleObj& module, const std::string& key, int value) {
    try {
        JOutputStream written;
        static_cast<JObject&>(module).writeContent(written);
        if (!integerEntry(written, key)) {
            return false;
        }
        std::unique_ptr<JObject> copy(module.clone());
        auto* probe = dynamic_cast<JModuleObj*>(copy.get());
        if (!probe) {
            return false;
        }
        JDictionary content(written);
        content.put(key, std::make_shared<JInteger>(value));
        static_cast<JObject*>(probe)->readContent(content);
        JOutputStream readBack;
        static_cast<JObject*>(probe)->writeContent(readBack);
        return integerEntry(readBack, key) == value;
    } catch (JException* e) {
        delete e;
        return false;
    }
}

// For an integer the dialog refuses but stored content keeps, how to store it.
std::string howToStore(JModuleObj& module, const JProperty& property, const std::string& name,
                       const std::string& text) {
    const auto* integer = dynamic_cast<const JIntegerProperty*>(&property);
    int value = 0;
    if (!integer || !readInteger(text, value) || (value >= integer->min && value <= integer->max) ||
        !contentKeeps(module, name, value)) {
        return "";
    }
    return "; a patch file's content stores it as it is: \"content\": {" + inQuotes(excerpt(name)) + ": " +
           std::to_string(value) + "}";
}

}  // namespace

std::string editProperty(JModuleObj& module, const std::string& name, const std::string& text) {
    JArray list = module.getProperties();
    std::string problem;
    std::unique_ptr<JProperty> edited = copyOfProperty(list, name, problem);
    if (!edited) {
        return problem;
    }
    problem = setValue(*edited, name, text);
    if (!problem.empty()) {
        return problem + howToStore(module, *edited, name, text);
    }
    if (!module.updateProperty(*edited)) {
        return "the module refused property " + quotedExcerpt(name);
    }
    return "";
}
