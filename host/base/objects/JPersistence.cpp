// The stream of named entries a module writes and the dictionary it reads them back from.
#include "JPersistence.h"

#include <algorithm>
#include <new>

void JOutputStream::put(const std::string& key, std::shared_ptr<JObject> value) {
    if (value) {
        list.push_back({key, std::move(value)});
    }
}

JDictionary::JDictionary(const JOutputStream& written) : list(written.entries()) {}

void JDictionary::put(const std::string& key, std::shared_ptr<JObject> value) {
    if (value) {
        list.push_back({key, std::move(value)});
    }
}

// The last entry under a key wins, as when a stream wrote the key twice.
JObject* JDictionary::find(const std::string& key) const {
    auto found =
        std::find_if(list.rbegin(), list.rend(), [&](const JOutputStream::Entry& e) { return e.key == key; });
    return found == list.rend() ? nullptr : found->value.get();
}

std::vector<std::string> JDictionary::keys() const {
    std::vector<std::string> names;
    for (const auto& entry : list) {
        if (std::find(names.begin(), names.end(), entry.key) == names.end()) {
            names.push_back(entry.key);
        }
    }
    return names;
}

JObject* JInteger::clone() const { return new (std::nothrow) JInteger(*this); }
