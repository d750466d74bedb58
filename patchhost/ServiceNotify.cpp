// Readiness and stopping for a service manager, from the host's listen reports.
#include "ServiceNotify.h"

#include <mutex>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "JModuleObj.h"
#include "PlatformServiceManager.h"
#include "ServingClasses.h"

// READY=1 depends on two things that may come in either order: the servers' reports, which the
// observer collects in reported, and the list of servers, which patchStarted hands over. Each side
// stores its part under lock and then calls sendReadyWhenDue, so whichever comes last sends the
// message. The observer shares ownership of this state, so a report still running while the
// ServiceNotify is destroyed keeps a valid lock and previous.
struct ServiceNotify::State {
    explicit State(std::FILE* errorOutput) : errors(errorOutput) {}

    // Under lock. Sends READY=1 once the servers are known and each has reported.
    void sendReadyWhenDue() {
        // Without serversKnown, the list that is still empty before patchStarted would pass the
        // loop below and count as ready.
        if (readySent || !serversKnown) {
            return;
        }
        for (const JModuleObj* server : servers) {
            if (reported.count(server) == 0) {
                return;
            }
        }
        readySent = true;
        send("READY=1");
    }

    // Under lock.
    void send(const std::string& message) {
        // The complaint flag is shared by all messages, so a socket that keeps failing gives one
        // line on errors.
        if (!manager.send(message) && !complained) {
            complained = true;
            std::fprintf(errors, "patchhost: %s\n", manager.problem().c_str());
            std::fflush(errors);
        }
    }

    std::FILE* errors;
    platform::ServiceManagerSocket manager;
    std::mutex lock;
    JListenObserver previous;              // the observer this one passes each report on to
    std::set<const JModuleObj*> reported;  // every module whose server has reported, from the start
    std::vector<const JModuleObj*> servers;
    bool serversKnown = false;
    bool readySent = false;
    bool complained = false;
};

ServiceNotify::ServiceNotify(HostedPatch& hostedPatch, std::FILE* errors)
    : hosted(hostedPatch), state(std::make_shared<State>(errors)) {
    if (!state->manager.connected()) {
        if (!state->manager.problem().empty()) {
            std::fprintf(errors, "patchhost: %s\n", state->manager.problem().c_str());
        }
        // A null state tells patchStarted, stopping and the destructor that no observer was set
        // and there is nothing to send or restore.
        state.reset();
        return;
    }
    // Set later than the ListenLines' observer and restored before it; each report reaches both.
    std::lock_guard<std::mutex> guard(state->lock);
    // The guard is held across the exchange: a report arriving on another thread before previous
    // is assigned waits for the lock instead of finding no observer to pass it on to.
    state->previous = setListenObserver([shared = state](const JListenReport& report) {
        JListenObserver previous;
        {
            std::lock_guard<std::mutex> inner(shared->lock);
            // Copied under lock but called after its release, so the earlier observer never runs
            // while this mutex is held.
            previous = shared->previous;
        }
        if (previous) {
            previous(report);
        }
        if (const auto* module = dynamic_cast<const JModuleObj*>(report.owner)) {
            std::lock_guard<std::mutex> inner(shared->lock);
            shared->reported.insert(module);
            shared->sendReadyWhenDue();
        }
    });
}

ServiceNotify::~ServiceNotify() {
    if (state) {
        JListenObserver previous;
        {
            std::lock_guard<std::mutex> guard(state->lock);
            // Copied, not moved out: a report still running in the observer may yet read previous.
            previous = state->previous;
        }
        setListenObserver(std::move(previous));
    }
}

void ServiceNotify::patchStarted() {
    if (!state) {
        return;
    }
    std::vector<const JModuleObj*> servers;
    for (JModuleObj* module : hosted.patch.modules()) {
        const ServingClass* serving = servingClass(module->className());
        if (!serving) {
            continue;
        }
        const int input = JPatch::inputIndex(*module, serving->startInput);
        // A missing input, an input without a last value and a value that is no int all leave the
        // module out of the servers waited for.
        const PortValue* value = input >= 0 ? hosted.inputs.last(*module, input) : nullptr;
        if (value && std::holds_alternative<int>(*value) && std::get<int>(*value) != 0) {
            servers.push_back(module);
        }
    }
    std::lock_guard<std::mutex> guard(state->lock);
    // A server that reported while the patch was starting is already in reported, so the call
    // below may send READY=1 itself.
    state->servers = std::move(servers);
    state->serversKnown = true;
    state->sendReadyWhenDue();
}

void ServiceNotify::stopping() {
    if (!state) {
        return;
    }
    std::lock_guard<std::mutex> guard(state->lock);
    state->send("STOPPING=1");
}
