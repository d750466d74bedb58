// The class registry: one prototype per class name; every instance is a clone of it.
//
// Plug-ins register from their static initializers (inside dlopen, possibly while other
// threads run), so every member takes one lock.
#include "JRegistry.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace {
std::mutex& registryLock() {
    static std::mutex lock;
    return lock;
}
}  // namespace

// Never destroyed: a plug-in loader that lives in a static may unload its libraries (and so
// remove their prototypes) after every ordinary static of this library has gone.
JRegistry& JRegistry::instance() {
    static JRegistry* registry = new JRegistry();
    return *registry;
}

bool JRegistry::add(const JObject& prototype) {
    std::string name = prototype.className() ? prototype.className() : "";
    std::lock_guard<std::mutex> guard(registryLock());
    for (const auto& entry : entries) {
        if (entry.name == name) {
            refused.push_back(std::move(name));
            return false;
        }
    }
    std::unique_ptr<JObject> copy(prototype.clone());
    if (!copy) {
        return false;
    }
    entries.push_back({std::move(name), std::move(copy)});
    return true;
}

std::vector<std::string> JRegistry::takeRefused() {
    std::lock_guard<std::mutex> guard(registryLock());
    return std::exchange(refused, {});
}

std::unique_ptr<JObject> JRegistry::create(const std::string& className) const {
    std::lock_guard<std::mutex> guard(registryLock());
    for (const auto& entry : entries) {
        if (entry.name == className) {
            return std::unique_ptr<JObject>(entry.prototype->clone());
        }
    }
    return nullptr;
}

bool JRegistry::contains(const std::string& className) const { return count(className) > 0; }

std::vector<std::string> JRegistry::classNames() const {
    std::lock_guard<std::mutex> guard(registryLock());
    std::vector<std::string> names;
    for (const auto& entry : entries) {
        names.push_back(entry.name);
    }
    return names;
}

int JRegistry::count(const std::string& className) const {
    std::lock_guard<std::mutex> guard(registryLock());
    return static_cast<int>(
        std::count_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.name == className; }));
}

void JRegistry::remove(const std::vector<std::string>& classNames) {
    std::vector<std::unique_ptr<JObject>> doomed;
    {
        std::lock_guard<std::mutex> guard(registryLock());
        for (auto it = entries.begin(); it != entries.end();) {
            if (std::find(classNames.begin(), classNames.end(), it->name) != classNames.end()) {
                doomed.push_back(std::move(it->prototype));
                it = entries.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Destroyed outside the lock: a prototype's destructor may itself use the registry.
    doomed.clear();
}
