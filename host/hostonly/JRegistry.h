// The host's class registry: one prototype per class name, from which every instance is cloned.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "JObject.h"

class JRegistry {
public:
    // The one registry of the process.
    static JRegistry& instance();

    // Keeps a clone of prototype under its className(); false (nothing kept) when that name is
    // already registered (the name is then kept for takeRefused) or the clone fails.
    bool add(const JObject& prototype);
    // The names that add refused as registered already since the last call, in order.
    std::vector<std::string> takeRefused();
    // A new instance of the named class, or null when the name is unknown or the clone fails.
    std::unique_ptr<JObject> create(const std::string& className) const;
    bool contains(const std::string& className) const;
    // Registered class names in the order they were registered.
    std::vector<std::string> classNames() const;
    // Number of prototypes registered under className (0 or 1).
    int count(const std::string& className) const;
    // Destroys the prototypes of the given classes (before their library is unloaded).
    void remove(const std::vector<std::string>& classNames);

private:
    JRegistry() = default;
    struct Entry {
        std::string name;
        std::unique_ptr<JObject> prototype;
    };
    std::vector<Entry> entries;
    std::vector<std::string> refused;
};
