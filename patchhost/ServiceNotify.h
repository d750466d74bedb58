// What patchhost tells a service manager that started it: ready once every server of the patch
// has begun to listen or failed to, and stopping when the stop begins.
#pragma once

#include <cstdio>
#include <memory>

#include "HostedPatch.h"
#include "JListenReports.h"

class ServiceNotify {
public:
    // Host thread, before the patch is loaded, so that no server's first report is missed; after
    // the ListenLines of the patch, whose observer it passes each report on to. Does nothing
    // when no service manager listens (NOTIFY_SOCKET unset). Problems with the socket are
    // written to errors, once each.
    ServiceNotify(HostedPatch& hosted, std::FILE* errors);
    ServiceNotify(const ServiceNotify&) = delete;
    ServiceNotify& operator=(const ServiceNotify&) = delete;
    ~ServiceNotify();

    // Host thread, once the patch is built and its start values sent. The servers to wait for
    // are the modules of a serving class whose start input then holds a non-zero value; READY=1
    // goes out as soon as each has reported listening or failing (at once when there is none).
    void patchStarted();
    // Host thread: STOPPING=1, once the patch begins to stop.
    void stopping();

private:
    struct State;  // shared with the observer, which a server thread may be running

    HostedPatch& hosted;
    std::shared_ptr<State> state;  // null when no service manager listens
};
