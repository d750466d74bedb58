// The JLineTapObj object: construction, copying, cloning, its class name and destruction.
#include "JLineTapObj.h"

#include <cstring>
#include <new>

JLineTapObj::JLineTapObj() {
    inputCount = kInputCount;
    outputCount = kOutputCount;
}

JLineTapObj::JLineTapObj(const JLineTapObj& other)
    : JAddObj(other),
      fileName(other.fileName),
      enabled(other.enabled),
      tick(other.tick),
      text(other.text),
      fileIsOpen(other.fileIsOpen) {
    std::memcpy(lineBuffer, other.lineBuffer, sizeof lineBuffer);
}

JLineTapObj& JLineTapObj::operator=(const JLineTapObj& other) {
    if (this == &other) {
        return *this;
    }
    JAddObj::operator=(other);
    fileName = other.fileName;
    enabled = other.enabled;
    tick = other.tick;
    text = other.text;
    fileIsOpen = other.fileIsOpen;
    std::memcpy(lineBuffer, other.lineBuffer, sizeof lineBuffer);
    // An assigned object holds no file; one left open here would never be closed.
    if (file != nullptr) {
        std::fclose(file);
        file = nullptr;
    }
    return *this;
}

JLineTapObj::~JLineTapObj() {
    // Outside engine() no file is open; this only guards against a stream being leaked.
    if (file != nullptr) {
        std::fclose(file);
    }
}

const char* JLineTapObj::className() const { return "JLineTapObj"; }

// Null when memory cannot be had, for the object or for a copy of its texts; nothing is left
// built then.
JObject* JLineTapObj::clone() const {
    try {
        return new (std::nothrow) JLineTapObj(*this);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
