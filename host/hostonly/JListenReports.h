// What the host's listening sockets tell the program that hosts the patch, so that it can say
// which server is reachable where, or why it is not.
#pragma once

#include <functional>
#include <string>

#include "JObject.h"

struct JListenReport {
    JObject* owner = nullptr;  // the body of the JThread that made the socket (see JThreadBody.h)
    std::string address;       // the bind address
    unsigned short port = 0;
    bool listening = false;  // false: it could not bind or listen, and reason says why
    std::string reason;
};

using JListenObserver = std::function<void(const JListenReport&)>;

// Any thread. The observer is called on the thread that makes the socket: for the first
// listener of that thread that listens (a server that listens anew for every client is
// reported once, not per client), and for every socket that cannot be bound or cannot listen
// (after which the thread's next listener is reported again). Returns the previous observer.
JListenObserver setListenObserver(JListenObserver observer);
