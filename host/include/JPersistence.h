// Stored module content: the stream a module writes into and the dictionary it reads from.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "JObject.h"

// Named entries in the order they were written. A key written twice keeps both entries; the
// dictionary made from the stream sees the last one.
class JOutputStream {
public:
    struct Entry {
        std::string key;
        std::shared_ptr<JObject> value;  // a JInteger or a clone of what was put
    };

    void put(const std::string& key, std::shared_ptr<JObject> value);
    const std::vector<Entry>& entries() const { return list; }

private:
    std::vector<Entry> list;
};

// Entries looked up by name.
class JDictionary {
public:
    JDictionary() = default;
    explicit JDictionary(const JOutputStream& written);

    void put(const std::string& key, std::shared_ptr<JObject> value);
    // Null when the key is absent.
    JObject* find(const std::string& key) const;
    std::vector<std::string> keys() const;

private:
    std::vector<JOutputStream::Entry> list;
};

// The object an integer entry is kept as.
class JInteger : public JObject {
public:
    explicit JInteger(int v = 0) : value(v) {}
    const char* className() const override { return "JInteger"; }
    JObject* clone() const override;
    int value;
};
