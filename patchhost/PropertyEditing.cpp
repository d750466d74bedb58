// Listing and editing a module's properties through getProperties and updateProperty.
#include "PropertyEditing.h"

#include <charconv>
#include <memory>

#include "JProperty.h"
#include "MessageText.h"

namespace {

std::string labelOf(const JIntegerListProperty& choice, int index) {
    const auto* label = dynamic_cast<const JString*>(choice.labels.at(index));
    return label ? label->str() : std::string();
}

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
            line += " integer " + std::to_string(integer->value) + " " + std::to_string(integer->min) + ".." +
                    std::to_string(integer->max);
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

std::string editProperty(JModuleObj& module, const std::string& name, const std::string& text) {
    JArray list = module.getProperties();
    std::unique_ptr<JProperty> edited;
    for (int i = 0; i < list.size() && !edited; ++i) {
        auto* property = dynamic_cast<JProperty*>(list.at(i));
        if (property && property->getName() == name.c_str()) {
            edited.reset(dynamic_cast<JProperty*>(property->clone()));
        }
    }
    if (!edited) {
        return "no property " + quotedExcerpt(name);
    }

    if (auto* integer = dynamic_cast<JIntegerProperty*>(edited.get())) {
        int value = 0;
        if (!readInteger(text, value)) {
            return "property " + quotedExcerpt(name) + " takes an integer, not " + quotedExcerpt(text);
        }
        if (value < integer->min || value > integer->max) {
            return "property " + quotedExcerpt(name) + " takes " + std::to_string(integer->min) + " to " +
                   std::to_string(integer->max) + ", not " + excerpt(text);
        }
        integer->value = value;
    } else if (auto* choice = dynamic_cast<JIntegerListProperty*>(edited.get())) {
        int value = -1;
        if (!readInteger(text, value)) {
            for (int c = 0; c < choice->labels.size(); ++c) {
                if (labelOf(*choice, c) == text) {
                    value = c;
                }
            }
        }
        if (value < 0 || value >= choice->labels.size()) {
            std::string choices;
            for (int c = 0; c < choice->labels.size(); ++c) {
                choices += (c ? ", " : "") + std::to_string(c) + " or " + labelOf(*choice, c);
            }
            return "property " + quotedExcerpt(name) + " takes " + choices + ", not " + quotedExcerpt(text);
        }
        choice->value = value;
    } else if (auto* string = dynamic_cast<JStringProperty*>(edited.get())) {
        string->value = JString(text);
    } else {
        return "property " + quotedExcerpt(name) + " is of a kind patchhost cannot edit";
    }

    if (!module.updateProperty(*edited)) {
        return "the module refused property " + quotedExcerpt(name);
    }
    return "";
}
