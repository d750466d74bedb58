// The wrappers in which values travel along a link: each refers to a variable of its module.
#pragma once

#include "JObject.h"
#include "JString.h"

class JDataType : public JObject {
public:
    // The type code of the wrapper's class (one of the static ids below).
    virtual int typeId() const = 0;
};

class JIntegerData : public JDataType {
public:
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
    static const int id;
    explicit JStringData(JString& variable) : target(&variable) {}
    const char* className() const override { return "JStringData"; }
    JObject* clone() const override { return new JStringData(*this); }
    int typeId() const override { return id; }
    operator JString&() const { return *target; }

private:
    JString* target;
};

// "integer", "real", "string", or "unknown" for any other code.
const char* typeName(int typeCode);
