// The wrappers in which values travel along a link: each refers to a variable of its module.
#pragma once

#include <optional>

#include "JObject.h"
#include "JString.h"

// The three kinds of value, in the order in which modules group them (a module with value
// triples carries kind k of index i on output 3i + k). Their type codes are kind + 1.
enum class JValueKind : int { integer = 0, real = 1, string = 2 };

constexpr int typeCodeOf(JValueKind kind) { return static_cast<int>(kind) + 1; }
// The kind of a type code, or nothing for a code that names no kind.
constexpr std::optional<JValueKind> valueKindOf(int typeCode) {
    if (typeCode < 1 || typeCode > 3) {
        return std::nullopt;
    }
    return static_cast<JValueKind>(typeCode - 1);
}

class JDataType : public JObject {
public:
    // The type code of the wrapper's class (one of the static ids below).
    virtual int typeId() const = 0;
};

class JIntegerData : public JDataType {
public:
    using value_type = int;
    static const int id;
    explicit JIntegerData(int& variable) : target(&variable) {}
    const char* className() const override { return "JIntegerData"; }
    JObject* clone() const override { return new JIntegerData(*this); }
    int typeId() const override { return id; }
    operator int&() const { return *target; }

private:
    int* target;
};

class JRealData : public JDataType {
public:
    using value_type = double;
    static const int id;
    explicit JRealData(double& variable) : target(&variable) {}
    const char* className() const override { return "JRealData"; }
    JObject* clone() const override { return new JRealData(*this); }
    int typeId() const override { return id; }
    operator double&() const { return *target; }

private:
    double* target;
};

class JStringData : public JDataType {
public:
    using value_type = JString;
    static const int id;
    explicit JStringData(JString& variable) : target(&variable) {}
    const char* className() const override { return "JStringData"; }
    JObject* clone() const override { return new JStringData(*this); }
    int typeId() const override { return id; }
    operator JString&() const { return *target; }

private:
    JString* target;
};

// The variable that data refers to, as Wrapper's value type; data must be a Wrapper (its typeId()
// is Wrapper::id). This is how access() answers: wrappedVariable<JIntegerData>(data) = value.
template <class Wrapper>
typename Wrapper::value_type& wrappedVariable(const JDataType& data) {
    return static_cast<typename Wrapper::value_type&>(static_cast<const Wrapper&>(data));
}

// "integer", "real", "string", or "unknown" for any other code.
const char* typeName(int typeCode);
