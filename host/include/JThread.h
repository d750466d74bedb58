// The host's threads: a thread object runs body->run() once started.
#pragma once

#include <memory>

#include "JObject.h"

class JThread : public JObject {
public:
    // Priorities run from 1 (lowest) to 10 (highest); normal is 5.
    static const int TNORM_PRIORITY;

    // A thread that is not bound to any body; start() does nothing on it.
    JThread();
    // A thread that will run body->run(). The body must outlive the thread's run.
    explicit JThread(JObject* body);
    // Copies share the one thread. Assigning over a thread that has ended is safe; assigning
    // over one that still runs leaves it running to its end (it is never joined by the copy).
    JThread(const JThread& other);
    JThread& operator=(const JThread& other);
    ~JThread() override;

    const char* className() const override { return "JThread"; }
    JObject* clone() const override;

    // Starts the thread once; later calls do nothing. Throws JException* when the system
    // cannot make a thread.
    virtual void start();
    // Best effort: a priority the system refuses (Linux refuses a raised priority to an
    // unprivileged process) is left as it was, silently. Applies at once when started, or at start.
    void setPriority(int priority);
    int getPriority() const;
    // Blocks until run() has returned (at once when never started, or when called from the
    // thread itself). Returns 0.
    long waitFor();
    // True from start() until run() has returned.
    bool isAlive() const;

    static void sleep(unsigned long ms);

private:
    struct State;
    std::shared_ptr<State> state;
};
