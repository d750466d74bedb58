// JString's construction from C text and its copy.
#include "JString.h"

#include <new>

JString::JString(const char* text, int /*mode*/) : chars(text ? text : "") {}

JObject* JString::clone() const { return new (std::nothrow) JString(*this); }
