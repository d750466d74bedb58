// The host's lock: a plain, non-recursive mutex.
#pragma once

#include <mutex>

#include "JObject.h"

class JCriticalSection : public JObject {
public:
    JCriticalSection() = default;
    // A copy is a new, free lock; assignment leaves both locks as they are.
    JCriticalSection(const JCriticalSection&) : JObject() {}
    JCriticalSection& operator=(const JCriticalSection&) { return *this; }

    const char* className() const override { return "JCriticalSection"; }
    JObject* clone() const override { return new JCriticalSection(); }

    virtual void lock() { mutex.lock(); }
    virtual void unlock() { mutex.unlock(); }

private:
    std::mutex mutex;
};
