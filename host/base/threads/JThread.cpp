// JThread: a started thread runs body->run() once; copies share it.
//
// The running thread holds a reference to the shared state, so the state outlives every JThread
// that named it. A thread is joined in one of two places: in waitFor (under joinLock), or in the
// state's destructor when the last reference goes on another thread. That can only happen after
// the running thread has dropped its own reference, past run(), so the join waits for no more
// than the thread's exit. When the running thread holds the last reference, the destructor runs
// on it and detaches it: a thread is never joined from itself and never left joinable.
#include "JThread.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "JException.h"
#include "JThreadBody.h"
#include "ThreadPriority.h"

const int JThread::TNORM_PRIORITY = 5;

namespace {
constexpr int kMinPriority = 1;
constexpr int kMaxPriority = 10;

thread_local JObject* runningBody = nullptr;
}  // namespace

struct JThread::State {
    JObject* body = nullptr;
    std::mutex lock;  // started, priority, threadId
    bool started = false;
    int priority = JThread::TNORM_PRIORITY;
    long long threadId = 0;  // the system's id of the running thread, 0 when none
    std::atomic<bool> alive{false};
    std::thread::id runner;  // under lock; set by start() before the body can run
    std::mutex joinLock;     // held while joining
    std::thread thread;

    // Best effort, under lock.
    void applyPriority() {
        if (threadId != 0) {
            thread_priority::apply(threadId, priority);
        }
    }

    ~State() {
        if (!thread.joinable()) {
            return;
        }
        if (thread.get_id() == std::this_thread::get_id()) {
            thread.detach();
        } else {
            thread.join();  // the thread has dropped its reference: it is past run()
        }
    }
};

JThread::JThread() : state(std::make_shared<State>()) {}

JThread::JThread(JObject* body) : state(std::make_shared<State>()) { state->body = body; }

JThread::JThread(const JThread& other) : JObject(other), state(other.state) {}

// NOLINTNEXTLINE(bugprone-unhandled-self-assignment): a shared pointer assigned itself stays as it was.
JThread& JThread::operator=(const JThread& other) {
    state = other.state;  // an old thread still running keeps its own reference and runs on
    return *this;
}

JThread::~JThread() = default;

JObject* JThread::clone() const { return new (std::nothrow) JThread(*this); }

void JThread::start() {
    std::shared_ptr<State> s = state;
    std::lock_guard<std::mutex> guard(s->lock);
    if (s->started || !s->body) {
        return;
    }
    s->alive = true;
    try {
        s->thread = std::thread([s] {
            {
                std::lock_guard<std::mutex> inner(s->lock);
                s->threadId = thread_priority::current();
                s->applyPriority();
            }
            runningBody = s->body;
            try {
                s->body->run();
            } catch (JThrowable* e) {
                std::fprintf(stderr, "thread ended by an exception: %s\n", e->getMessage().c_str());
                delete e;
            }
            {
                std::lock_guard<std::mutex> inner(s->lock);
                s->threadId = 0;
            }
            s->alive = false;
        });
    } catch (const std::system_error& e) {
        s->alive = false;
        throw new JException(JString(std::string("pthread_create: ") + e.what()));
    }
    s->runner = s->thread.get_id();
    s->started = true;
}

void JThread::setPriority(int priority) {
    std::lock_guard<std::mutex> guard(state->lock);
    state->priority = std::clamp(priority, kMinPriority, kMaxPriority);
    state->applyPriority();
}

int JThread::getPriority() const {
    std::lock_guard<std::mutex> guard(state->lock);
    return state->priority;
}

long JThread::waitFor() {
    std::shared_ptr<State> s = state;
    {
        std::lock_guard<std::mutex> guard(s->lock);
        if (!s->started || s->runner == std::this_thread::get_id()) {
            return 0;
        }
    }
    std::lock_guard<std::mutex> guard(s->joinLock);
    if (s->thread.joinable()) {
        s->thread.join();
    }
    return 0;
}

bool JThread::isAlive() const { return state->alive; }

JObject* currentThreadBody() { return runningBody; }

void JThread::sleep(unsigned long ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
