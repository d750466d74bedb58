// The texts of the property kinds and the labels of an off/on choice.
#include "JProperty.h"

#include <string>

namespace {
char offLabel[] = "off";
char onLabel[] = "on";
}  // namespace

char* JIntegerListProperty::booleanTag[] = {offLabel, onLabel, nullptr};

JString JIntegerProperty::textValue() const { return JString(std::to_string(value)); }

JString JIntegerListProperty::textValue() const { return JString(std::to_string(value)); }
