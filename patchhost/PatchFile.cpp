// Reading a patch file into a running patch, and writing a running patch back to a file.
#include "PatchFile.h"

#include <climits>
#include <map>
#include <memory>
#include <utility>

#include <nlohmann/json.hpp>

#include "JException.h"
#include "JPersistence.h"
#include "JRegistry.h"
#include "JsonExcerpt.h"
#include "MessageText.h"
#include "NearestName.h"
#include "PatchLayout.h"
#include "PlatformFiles.h"
#include "PortNames.h"
#include "PortValue.h"
#include "PropertyEditing.h"

using Json = nlohmann::ordered_json;

namespace {

// Whether text is well-formed UTF-8 (no overlong forms, surrogates or code points past U+10FFFF).
bool isUtf8(const std::string& text) {
    const auto* at = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = at + text.size();
    while (at < end) {
        const unsigned char c = *at;
        int more = 0;
        unsigned min = 0;
        unsigned code = 0;
        if (c < 0x80) {
            ++at;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            more = 1, min = 0x80, code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            more = 2, min = 0x800, code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            more = 3, min = 0x10000, code = c & 0x07;
        } else {
            return false;
        }
        if (end - at <= more) {
            return false;
        }
        for (int k = 1; k <= more; ++k) {
            if ((at[k] & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (at[k] & 0x3F);
        }
        if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        at += more + 1;
    }
    return true;
}

// nlohmann's messages start with "[json.exception.parse_error.101] "; the rest says enough.
std::string withoutJsonPrefix(const std::string& message) {
    if (!message.empty() && message[0] == '[') {
        size_t end = message.find("] ");
        if (end != std::string::npos) {
            return message.substr(end + 2);
        }
    }
    return message;
}

// No patch needs deeper values, and everything that walks a value (copying, destroying,
// printing) may recurse once per level: a file nested tens of thousands deep would end the
// program before a message could say why.
constexpr int kMaxNesting = 100;

void requireOnlyKeys(const Json& object, std::initializer_list<const char*> allowed, const std::string& where,
                     const std::string& file) {
    for (const auto& item : object.items()) {
        bool known = false;
        for (const char* key : allowed) {
            known = known || item.key() == key;
        }
        if (!known) {
            throw PatchFileError(file + ": " + where + ": unknown key " + quotedExcerpt(item.key()));
        }
    }
}

bool validModuleName(const std::string& name) {
    if (name.empty()) {
        return false;
    }
    for (char c : name) {
        if (c == '.' || c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            return false;
        }
    }
    return true;
}

bool fitsInt(const Json& value) {
    if (value.is_number_unsigned()) {
        return value.get<unsigned long long>() <= INT_MAX;
    }
    if (value.is_number_integer()) {
        long long v = value.get<long long>();
        return v >= INT_MIN && v <= INT_MAX;
    }
    return false;
}

// The text editProperty reads for a property value given in the file.
bool propertyText(const Json& value, std::string& text) {
    if (value.is_string()) {
        text = value.get<std::string>();
        return true;
    }
    if (value.is_number_integer()) {
        text = value.dump();
        return true;
    }
    return false;
}

// Resolves "MODULE.TAG" to an input (or an output); throws naming what is missing.
PortRef resolvePort(JPatch& patch, const Json& name, PortSide side, const std::string& where,
                    const std::string& file) {
    if (!name.is_string()) {
        throw PatchFileError(file + ": " + where + ": " + jsonExcerpt(name) +
                             " is not a port name of the form MODULE.TAG");
    }
    std::string problem;
    std::optional<PortRef> port = findPort(patch, name.get<std::string>(), side, problem);
    if (!port) {
        throw PatchFileError(file + ": " + where + ": " + problem);
    }
    return *port;
}

// The start value as the input's type, or nothing when the JSON value is of another kind.
std::optional<PortValue> startValue(int typeCode, const Json& value) {
    const std::optional<JValueKind> kind = valueKindOf(typeCode);
    if (!kind) {
        return std::nullopt;
    }
    switch (*kind) {
        case JValueKind::integer:
            if (fitsInt(value)) {
                return PortValue(value.get<int>());
            }
            return std::nullopt;
        case JValueKind::real:
            if (value.is_number()) {
                return PortValue(value.get<double>());
            }
            return std::nullopt;
        case JValueKind::string:
            if (value.is_string()) {
                return PortValue(value.get<std::string>());
            }
            return std::nullopt;
    }
    return std::nullopt;
}

// What a new module writes, by key: its class's defaults, since it has only just been made.
std::map<std::string, std::shared_ptr<JObject>> classEntries(JModuleObj& fresh, const std::string& what,
                                                             const std::string& file) {
    JOutputStream written;
    try {
        static_cast<JObject*>(&fresh)->writeContent(written);
    } catch (JException* e) {
        throw PatchFileError(file + ": " + what + ": writing its defaults failed: " + takeMessage(e));
    }
    std::map<std::string, std::shared_ptr<JObject>> entries;
    for (const JOutputStream::Entry& item : written.entries()) {
        entries.emplace(item.key, item.value);
    }
    return entries;
}

// The stored value of one content entry, of the kind the class writes it as. An entry the
// class does not write is left out with a warning (it would be dropped without a word); one of
// the wrong JSON kind is an error.
std::shared_ptr<JObject> contentValue(const std::string& key, const Json& value,
                                      const std::map<std::string, std::shared_ptr<JObject>>& written,
                                      const std::string& where, LoadWarnings* warnings) {
    const auto known = written.find(key);
    if (known == written.end()) {
        std::vector<std::string> keys;
        keys.reserve(written.size());
        for (const auto& entry : written) {
            keys.push_back(entry.first);
        }
        if (warnings) {
            warnings->push_back(where + ": content " + quotedExcerpt(key) + " is no entry of its class, " +
                                "which is ignored" + didYouMean(key, keys));
        }
        return nullptr;
    }
    const bool integer = dynamic_cast<const JInteger*>(known->second.get()) != nullptr;
    const bool text = dynamic_cast<const JString*>(known->second.get()) != nullptr;
    if (integer && fitsInt(value)) {
        return std::make_shared<JInteger>(value.get<int>());
    }
    if (text && value.is_string()) {
        return std::make_shared<JString>(value.get<std::string>());
    }
    const char* expected = integer ? "a 32-bit integer" : text ? "a text" : "a 32-bit integer or a text";
    throw PatchFileError(where + ": content " + quotedExcerpt(key) + " must be " + expected + ", not " +
                         jsonExcerpt(value));
}

// Hands the module its content: the entries given, checked against what its class writes, and
// its class's defaults for those left out. True when the content gives the module a place.
bool readModuleContent(JModuleObj& module, const Json& stored, const std::string& what,
                       const std::string& file, LoadWarnings* warnings) {
    if (!stored.is_object()) {
        throw PatchFileError(file + ": " + what + ": \"content\" must be an object");
    }
    const auto written = classEntries(module, what, file);
    JDictionary content;
    for (const auto& [key, value] : written) {
        if (!stored.contains(key)) {
            content.put(key, value);
        }
    }
    bool placed = false;
    for (const auto& item : stored.items()) {
        if (auto value = contentValue(item.key(), item.value(), written, file + ": " + what, warnings)) {
            content.put(item.key(), std::move(value));
            placed = placed || item.key() == "x" || item.key() == "y";
        }
    }
    try {
        static_cast<JObject*>(&module)->readContent(content);
    } catch (JException* e) {
        throw PatchFileError(file + ": " + what + ": its content was refused: " + takeMessage(e));
    }
    return placed;
}

void applyProperties(JModuleObj& module, const Json& properties, const std::string& what,
                     const std::string& file) {
    if (!properties.is_object()) {
        throw PatchFileError(file + ": " + what + ": \"properties\" must be an object");
    }
    for (const auto& item : properties.items()) {
        std::string text;
        if (!propertyText(item.value(), text)) {
            throw PatchFileError(file + ": " + what + ": property " + quotedExcerpt(item.key()) +
                                 " must be an integer or a text, not " + jsonExcerpt(item.value()));
        }
        const std::string refusal = editProperty(module, item.key(), text);
        if (!refusal.empty()) {
            throw PatchFileError(file + ": " + what + ": " + refusal);
        }
    }
}

// The module's name and class, checked, as the entry gives them.
std::pair<std::string, std::string> nameAndClass(const Json& entry, const std::string& where,
                                                 const std::string& file) {
    if (!entry.is_object()) {
        throw PatchFileError(file + ": " + where + " is not an object");
    }
    requireOnlyKeys(entry, {"name", "class", "content", "properties"}, where, file);
    if (!entry.contains("name") || !entry["name"].is_string() ||
        !validModuleName(entry["name"].get<std::string>())) {
        throw PatchFileError(file + ": " + where + ": \"name\" must be a text without dots or blanks");
    }
    const std::string name = entry["name"].get<std::string>();
    if (!entry.contains("class") || !entry["class"].is_string()) {
        throw PatchFileError(file + ": module " + quotedExcerpt(name) + ": \"class\" must be a class name");
    }
    return {name, entry["class"].get<std::string>()};
}

JModuleObj* createModule(HostedPatch& hosted, const std::string& name, const std::string& className,
                         const std::string& what, const std::string& file) {
    JPatch& patch = hosted.patch;
    if (patch.find(name)) {
        throw PatchFileError(file + ": " + what + ": the name is used twice");
    }
    const std::vector<std::string> classes = JRegistry::instance().classNames();
    if (!JRegistry::instance().contains(className)) {
        std::string loaded;
        for (const std::string& known : classes) {
            loaded += (loaded.empty() ? "" : ", ") + known;
        }
        const std::string note = hosted.pluginFolderNote.empty() ? "" : "; " + hosted.pluginFolderNote;
        throw PatchFileError(file + ": " + what + ": unknown class " + quotedExcerpt(className) +
                             didYouMean(className, classes) + " (classes loaded: " + loaded + ")" + note);
    }
    try {
        return patch.create(name, className);
    } catch (JException* e) {
        throw PatchFileError(file + ": " + takeMessage(e));
    }
}

void loadModule(const Json& entry, size_t position, HostedPatch& into, std::vector<JModuleObj*>& unplaced,
                const std::string& file, LoadWarnings* warnings) {
    const auto [name, className] = nameAndClass(entry, "module " + std::to_string(position + 1), file);
    const std::string what = "module " + quotedExcerpt(name);
    JModuleObj* module = createModule(into, name, className, what, file);
    fitModuleSize(*module);

    // A module given no content is a new module with its class's defaults, and so is every
    // entry that the content leaves out: a reader's defaults for missing keys are meant for
    // stored content, not for a patch file that names only what it changes.
    const bool placed =
        entry.contains("content") && readModuleContent(*module, entry["content"], what, file, warnings);
    if (!placed) {
        unplaced.push_back(module);
    }
    if (entry.contains("properties")) {
        applyProperties(*module, entry["properties"], what, file);
    }
}

void loadLink(const Json& entry, size_t position, HostedPatch& into, const std::string& file) {
    std::string where = "link " + std::to_string(position + 1);
    if (!entry.is_array() || entry.size() != 2) {
        throw PatchFileError(file + ": " + where + " must be [\"MODULE.OUTPUT\", \"MODULE.INPUT\"]");
    }
    where = "link " + jsonExcerpt(entry[0]) + " -> " + jsonExcerpt(entry[1]);
    PortRef from = resolvePort(into.patch, entry[0], PortSide::output, where, file);
    PortRef to = resolvePort(into.patch, entry[1], PortSide::input, where, file);
    const std::string problem = linkPorts(into.patch, from, to);
    if (!problem.empty()) {
        throw PatchFileError(file + ": " + where + ": " + problem);
    }
}

// A patch of a million modules, as save writes it, takes about 110 MB; a larger file is no
// patch anyone wrote, and it is refused before it can take the memory that parsing it needs.
constexpr std::size_t kMaxPatchFileBytes = std::size_t{256} << 20;

// Where a relative path was looked for, for messages that name a file which is not there.
std::string lookedFor(const std::string& path) {
    if (!path.empty() && path[0] == '/') {
        return "";
    }
    const std::string folder = platform::currentFolder();
    return folder.empty() ? "" : " (looked for in " + folder + ")";
}

Json readJson(const std::string& path) {
    std::string text;
    const std::string refusal = platform::readRegularFile(path, kMaxPatchFileBytes, text);
    if (!refusal.empty()) {
        throw PatchFileError(
            path + ": cannot be read" + lookedFor(path) + ": " + refusal +
            (refusal.rfind("it holds more than", 0) == 0 ? ", the most a patch file may" : ""));
    }
    if (jsonNestedDeeperThan(text, kMaxNesting)) {
        throw PatchFileError(path + ": values are nested deeper than " + std::to_string(kMaxNesting) +
                             " levels");
    }
    try {
        return Json::parse(text);
    } catch (const Json::exception& e) {
        throw PatchFileError(path + ": not valid JSON: " + parseErrorExcerpt(withoutJsonPrefix(e.what())));
    }
}

}  // namespace

void loadPatchFile(const std::string& path, HostedPatch& into, LoadWarnings* warnings) {
    const Json document = readJson(path);
    if (!document.is_object()) {
        throw PatchFileError(path + ": the patch must be a JSON object");
    }
    requireOnlyKeys(document, {"modules", "links", "start"}, "patch", path);
    auto list = [&](const char* key) -> const Json& {
        static const Json empty = Json::array();
        if (!document.contains(key)) {
            return empty;
        }
        if (!document[key].is_array()) {
            throw PatchFileError(path + ": " + inQuotes(key) + " must be a list");
        }
        return document[key];
    };
    const Json& modules = list("modules");
    const Json& links = list("links");
    const Json& start = list("start");

    std::vector<JModuleObj*> unplaced;
    for (size_t i = 0; i < modules.size(); ++i) {
        loadModule(modules[i], i, into, unplaced, path, warnings);
    }
    for (size_t i = 0; i < links.size(); ++i) {
        loadLink(links[i], i, into, path);
    }
    placeModules(into.patch, unplaced);

    // Every start value is checked before the first one is sent.
    struct Pending {
        PortRef port;
        PortValue value;
    };
    std::vector<Pending> pending;
    for (size_t i = 0; i < start.size(); ++i) {
        const Json& entry = start[i];
        std::string where = "start value " + std::to_string(i + 1);
        if (!entry.is_array() || entry.size() != 2) {
            throw PatchFileError(path + ": " + where + " must be [\"MODULE.INPUT\", VALUE]");
        }
        where = "start value for " + jsonExcerpt(entry[0]);
        PortRef port = resolvePort(into.patch, entry[0], PortSide::input, where, path);
        int type = port.module->inputType(port.index);
        std::optional<PortValue> value = startValue(type, entry[1]);
        if (!value) {
            throw PatchFileError(path + ": " + where + ": " + jsonExcerpt(entry[1]) + " is not " +
                                 kindDescription(type) + ", which the input takes");
        }
        pending.push_back({port, *value});
        into.startValues.push_back({entry[0].get<std::string>(), entry[1].dump()});
    }
    for (const Pending& item : pending) {
        try {
            into.inputs.send(*item.port.module, item.port.index, item.value);
        } catch (JException* e) {
            throw PatchFileError(path + ": sending the start values failed: " + takeMessage(e));
        }
    }
}

void savePatchFile(HostedPatch& hosted, const std::string& path) {
    JPatch& patch = hosted.patch;
    Json document = Json::object();
    Json modules = Json::array();
    for (JModuleObj* module : patch.modules()) {
        const std::string name = patch.nameOf(module);
        JOutputStream written;
        try {
            static_cast<JObject*>(module)->writeContent(written);
        } catch (JException* e) {
            throw PatchFileError(path + ": module " + quotedExcerpt(name) +
                                 ": writing its content failed: " + takeMessage(e));
        }
        Json content = Json::object();
        for (const JOutputStream::Entry& entry : written.entries()) {
            if (auto* integer = dynamic_cast<const JInteger*>(entry.value.get())) {
                content[entry.key] = integer->value;
            } else if (auto* text = dynamic_cast<const JString*>(entry.value.get())) {
                // A patch file is JSON, which holds UTF-8 only: a text of other bytes (a name
                // set from the console, say) cannot be written as it is, and is not changed.
                if (!isUtf8(text->str())) {
                    throw PatchFileError(path + ": module " + quotedExcerpt(name) + " stores " +
                                         quotedExcerpt(entry.key) +
                                         " as text that is not UTF-8, which a patch file cannot hold; "
                                         "nothing was written");
                }
                content[entry.key] = text->str();
            } else {
                throw PatchFileError(
                    path + ": module " + quotedExcerpt(name) + " stores " + inQuotes(entry.key) + " as a " +
                    (entry.value ? entry.value->className() : "null") + ", which a patch file cannot hold");
            }
        }
        Json item = Json::object();
        item["name"] = name;
        item["class"] = module->className();
        item["content"] = std::move(content);
        modules.push_back(std::move(item));
    }
    Json links = Json::array();
    for (JLinkObj* link : patch.links()) {
        links.push_back(Json::array({sourceName(patch, *link), targetName(patch, *link)}));
    }
    Json start = Json::array();
    for (const HostedPatch::StartValue& value : hosted.startValues) {
        start.push_back(Json::array({value.port, Json::parse(value.json)}));
    }
    document["modules"] = std::move(modules);
    document["links"] = std::move(links);
    document["start"] = std::move(start);

    std::string text;
    try {
        text = document.dump(2) + "\n";
    } catch (const Json::exception&) {
        throw PatchFileError(path +
                             ": the patch holds a name or text that is not UTF-8, which a patch file "
                             "cannot hold; nothing was written");
    }
    const std::string problem = platform::replaceFile(path, text);
    if (!problem.empty()) {
        throw PatchFileError(path + ": cannot be written: " + problem);
    }
}
