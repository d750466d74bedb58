// The request reports of modules' servers, passed to the host program's observer.
#include <atomic>
#include <mutex>
#include <utility>

#include "JRequestObserver.h"

namespace {

struct Observing {
    std::mutex lock;  // held while a report is passed on, so a replaced observer is never running
    JRequestObserver observer;
    std::atomic<bool> wanted{false};  // a module asks this for every request: no lock
};

Observing& observing() {
    static Observing shared;
    return shared;
}

}  // namespace

bool JRequestReports::wanted() { return observing().wanted.load(std::memory_order_relaxed); }

void JRequestReports::report(JModuleObj& module, JRequestReport report) {
    Observing& shared = observing();
    std::lock_guard<std::mutex> guard(shared.lock);
    if (shared.observer) {
        shared.observer(module, std::move(report));
    }
}

JRequestObserver setRequestObserver(JRequestObserver observer) {
    Observing& shared = observing();
    std::lock_guard<std::mutex> guard(shared.lock);
    JRequestObserver previous = std::move(shared.observer);
    shared.observer = std::move(observer);
    shared.wanted = static_cast<bool>(shared.observer);
    return previous;
}
