// The line reader's stored content: its file name, after the base's own entries.
#include "JLineTapObj.h"

namespace {
constexpr const char* kFileNameKey = "fileName";
}

void JLineTapObj::writeContent(JOutputStream& stream) {
    JAddObj::writeContent(stream);
    JObject::putObject(stream, kFileNameKey, fileName);
}

void JLineTapObj::readContent(JDictionary& dictionary) {
    JAddObj::readContent(dictionary);
    // A missing entry, or one that holds no text, leaves the name as it is.
    if (const auto* stored = dynamic_cast<const JString*>(JObject::getObject(dictionary, kFileNameKey))) {
        fileName = *stored;
    }
}
