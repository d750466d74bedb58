// The root of every host class: identity, registration, a thread body and the persistence statics.
#pragma once

class JOutputStream;
class JDictionary;

class JObject {
public:
    JObject() = default;
    JObject(const JObject&) = default;
    JObject& operator=(const JObject&) = default;

    // Stored content. A module's replacement calls its base class's version first.
    virtual void writeContent(JOutputStream& out);
    virtual void readContent(JDictionary& in);

    virtual ~JObject();

    // The class name as a static text; "JObject" here.
    virtual const char* className() const;
    // A host-owned copy made with new; null when memory cannot be had.
    virtual JObject* clone() const;

    // The body of a thread started on this object (see JThread). Does nothing here.
    virtual void run();

    // Hands a prototype of this object's class to the host's registry (a clone is kept, so the
    // caller may destroy this object at once) and returns the registered class name. A class
    // registered twice keeps its first prototype.
    virtual char* Register();

    // Persistence. Keys are plain texts; the stream keeps entries in the order they were put.
    static void putInteger(JOutputStream& out, const char* key, int value);
    // Keeps a copy (clone) of obj under key.
    static void putObject(JOutputStream& out, const char* key, JObject& obj);
    // The stored integer, or fallback when the key is absent or holds no integer.
    static int getInteger(JDictionary& in, const char* key, int fallback);
    // The stored object (owned by the dictionary, valid while it lives), or null when absent.
    static JObject* getObject(JDictionary& in, const char* key);
};
