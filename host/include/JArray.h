// The host's ordered array of objects; it owns a copy of everything appended.
#pragma once

#include <memory>
#include <vector>

#include "JObject.h"

class JArray : public JObject {
public:
    JArray() = default;
    // One JString per text of a null-terminated list (used for the boolean choice labels).
    explicit JArray(char** texts);
    JArray(const JArray& other);
    JArray& operator=(const JArray& other);
    JArray(JArray&&) noexcept = default;
    JArray& operator=(JArray&&) noexcept = default;
    ~JArray() override;

    const char* className() const override { return "JArray"; }
    JObject* clone() const override;

    // Keeps a clone of obj and returns it (null when obj cannot be cloned).
    JObject* append(const JObject& obj);

    int size() const { return static_cast<int>(items.size()); }
    // The object at index, or null outside 0 .. size() - 1.
    JObject* at(int index) const;

private:
    std::vector<std::unique_ptr<JObject>> items;
};
