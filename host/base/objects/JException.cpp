// Copies of the host's exception classes.
#include "JException.h"

#include <new>

JObject* JThrowable::clone() const { return new (std::nothrow) JThrowable(*this); }
JObject* JException::clone() const { return new (std::nothrow) JException(*this); }
JObject* JIOException::clone() const { return new (std::nothrow) JIOException(*this); }
JObject* JSocketException::clone() const { return new (std::nothrow) JSocketException(*this); }
