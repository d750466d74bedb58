// The line reader's one property, "fileName", as the host's property dialog shows it.
#include "JLineTapObj.h"

namespace {
constexpr const char* kFileNameProperty = "fileName";
}

JArray JLineTapObj::getProperties() {
    JArray list;
    list.append(JStringProperty(JString(kFileNameProperty), fileName));
    return list;
}

bool JLineTapObj::updateProperty(JProperty& property) {
    if (!(property.getName() == kFileNameProperty)) {
        return false;
    }
    // The new name takes effect at the next enable; the face shows it at the next redraw.
    fileName = property.textValue();
    return true;
}
