// The host's exceptions. They are thrown as pointers made with new; the catcher deletes them.
#pragma once

#include "JString.h"

// Carries a message through a chain of ever more specific types, so a handler for JException* also
// catches JIOException* and JSocketException*, and className() still names the type thrown.
class JThrowable : public JObject {
public:
    JThrowable() = default;
    explicit JThrowable(JString text) : message(std::move(text)) {}
    const char* className() const override { return "JThrowable"; }
    JObject* clone() const override;
    // Returned by value, so the text stays usable after the catcher deletes the exception.
    JString getMessage() const { return message; }

private:
    JString message;
};

class JException : public JThrowable {
public:
    using JThrowable::JThrowable;
    const char* className() const override { return "JException"; }
    JObject* clone() const override;
};

class JIOException : public JException {
public:
    using JException::JException;
    const char* className() const override { return "JIOException"; }
    JObject* clone() const override;
};

// Catch this before its bases: the first matching handler wins.
class JSocketException : public JIOException {
public:
    using JIOException::JIOException;
    const char* className() const override { return "JSocketException"; }
    JObject* clone() const override;
};
