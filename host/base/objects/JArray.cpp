// JArray: an ordered list that owns a clone of every object appended.
#include "JArray.h"

#include <new>

#include "JString.h"

JArray::JArray(char** texts) {
    for (char** text = texts; text && *text; ++text) {
        append(JString(*text));
    }
}

JArray::JArray(const JArray& other) : JObject(other) {
    items.reserve(other.items.size());
    for (const auto& item : other.items) {
        append(*item);
    }
}

JArray& JArray::operator=(const JArray& other) {
    if (this != &other) {
        JArray copy(other);
        items = std::move(copy.items);
    }
    return *this;
}

JArray::~JArray() = default;

JObject* JArray::clone() const { return new (std::nothrow) JArray(*this); }

JObject* JArray::append(const JObject& obj) {
    std::unique_ptr<JObject> copy(obj.clone());
    if (!copy) {
        return nullptr;
    }
    items.push_back(std::move(copy));
    return items.back().get();
}

JObject* JArray::at(int index) const {
    if (index < 0 || index >= size()) {
        return nullptr;
    }
    return items[static_cast<size_t>(index)].get();
}
