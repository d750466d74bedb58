// What a module's web server did with each request, for the host to show to a person who asks
// for it (patchhost's console: requests on). A module builds and hands over reports only while
// the host wants them.
#pragma once

#include <string>
#include <vector>

class JModuleObj;

struct JRequestReport {
    std::string client;  // the client's address and port ("127.0.0.1:52344"); "" when unknown
    std::string path;    // the requested path, every key in it shown as "key=…"
    std::string reply;   // what was answered: "values set", a refusal, "page (1234 bytes)" ...
    bool setRequest = false;
    // For a set request: each item it set, and each it passed over with why, in their order.
    std::vector<std::string> applied;
    std::vector<std::string> passedOver;
};

class JRequestReports {
public:
    // Any thread: whether the host takes reports now.
    static bool wanted();
    // Any thread (a module's own, while the module lives): the report of one request that
    // module's server answered. The host shows it later, on its own thread, in the order
    // reported, or drops it when it wants none.
    static void report(JModuleObj& module, JRequestReport report);
};
