// JObject's defaults, registration with the host's registry and the persistence statics.
#include "JObject.h"

#include <memory>
#include <new>

#include "JPersistence.h"
#include "JRegistry.h"

JObject::~JObject() = default;

void JObject::writeContent(JOutputStream&) {}
void JObject::readContent(JDictionary&) {}

const char* JObject::className() const { return "JObject"; }

JObject* JObject::clone() const { return new (std::nothrow) JObject(*this); }

void JObject::run() {}

// The registry keeps a clone, so the plug-in's temporary may go at once. The returned text is the
// class's own static name, valid for as long as its library stays loaded.
char* JObject::Register() {
    JRegistry::instance().add(*this);
    return const_cast<char*>(className());
}

void JObject::putInteger(JOutputStream& out, const char* key, int value) {
    out.put(key ? key : "", std::make_shared<JInteger>(value));
}

void JObject::putObject(JOutputStream& out, const char* key, JObject& obj) {
    // An object that cannot be copied is not stored: the reader then sees the key as absent.
    std::shared_ptr<JObject> copy(obj.clone());
    if (copy) {
        out.put(key ? key : "", std::move(copy));
    }
}

int JObject::getInteger(JDictionary& in, const char* key, int fallback) {
    auto* stored = dynamic_cast<JInteger*>(in.find(key ? key : ""));
    return stored ? stored->value : fallback;
}

JObject* JObject::getObject(JDictionary& in, const char* key) { return in.find(key ? key : ""); }
