// The nesting check and the short quotes of JSON for patchhost's error messages.
#include "JsonExcerpt.h"

#include <vector>

#include "MessageText.h"

using Json = nlohmann::ordered_json;

namespace {

// A string as JSON writes it, from at most the first characters a quote can show; a cut that
// splits a character turns its bytes into replacement marks rather than fail.
void appendJsonString(const std::string& text, std::string& out) {
    out += Json(text.substr(0, kQuotedLength + 1)).dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

bool jsonNestedDeeperThan(std::string_view text, int limit) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) {
                return true;
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

// Walks the value with a stack of its own rather than dump(), which recurses once per level
// and writes the whole value before it could be cut.
std::string jsonExcerpt(const Json& value) {
    struct Level {
        const Json* container;
        Json::const_iterator next;
    };
    std::vector<Level> open;
    std::string text;
    const Json* item = &value;
    while (text.size() <= kQuotedLength) {
        if (item != nullptr) {
            if (item->is_object() || item->is_array()) {
                text += item->is_object() ? '{' : '[';
                open.push_back({item, item->cbegin()});
            } else if (item->is_string()) {
                appendJsonString(item->get_ref<const std::string&>(), text);
            } else {
                text += item->dump();  // a number, true, false or null
            }
            item = nullptr;
        }
        if (open.empty()) {
            break;
        }
        Level& top = open.back();
        if (top.next == top.container->cend()) {
            text += top.container->is_object() ? '}' : ']';
            open.pop_back();
            continue;
        }
        if (top.next != top.container->cbegin()) {
            text += ',';
        }
        if (top.container->is_object()) {
            appendJsonString(top.next.key(), text);
            text += ':';
        }
        item = &*top.next;
        ++top.next;
    }
    return excerpt(text);
}

// The parser's messages quote the token they stopped at, of any length, in single quotes:
// "... last read: 'TEXT'", sometimes followed by "; expected ...", or "number overflow parsing
// 'TEXT'". What goes before the token holds no quote of its own.
std::string parseErrorExcerpt(const std::string& message) {
    const std::size_t opening = message.find('\'');
    if (opening == std::string::npos) {
        return message;
    }
    const std::size_t start = opening + 1;
    std::size_t end = message.find("'; expected ", start);
    if (end == std::string::npos) {
        end = message.rfind('\'');
    }
    if (end < start || end - start <= kQuotedLength) {
        return message;
    }
    std::size_t cut = end - kQuotedLength;
    while (cut < end && (static_cast<unsigned char>(message[cut]) & 0xC0) == 0x80) {
        ++cut;
    }
    return message.substr(0, start) + "..." + message.substr(cut);
}
