// Listen reports from the servers' threads, written as lines on the host's thread.
#include "ListenLines.h"

#include <mutex>
#include <vector>

#include "JModuleObj.h"
#include "JServerAdmission.h"
#include "OutputLines.h"
#include "ServingClasses.h"

namespace {

// The address as a URL holds it: an IPv6 literal in brackets.
std::string hostPart(const std::string& address, unsigned short port) {
    const std::string host = address.find(':') != std::string::npos ? "[" + address + "]" : address;
    return host + ":" + std::to_string(port);
}

// The host's reason names the call that failed with the address and the port ("bind(127.0.0.1)
// failed for port 8080: Address already in use"); the line names the address and the port, and
// the module's own debug lines ("got exception" and the reason) the call, so the line keeps
// only the system's words.
std::string systemWords(const std::string& reason, unsigned short port) {
    const std::string failed = " failed for port " + std::to_string(port) + ": ";
    const std::size_t at = reason.find(failed);
    return at == std::string::npos ? reason : reason.substr(at + failed.size());
}

// Where a key is not written out.
constexpr const char* kKeyNotShown = "\u2026";

std::string lineFor(const std::string& name, JModuleObj& module, const JListenReport& report, bool keyShown) {
    const ServingClass* known = servingClass(module.className());
    const std::string where = hostPart(report.address, report.port);
    if (report.listening) {
        const std::string address = (JServerAdmission::tlsCredentials() ? "https://" : "http://") + where;
        const std::string page = address + (known ? known->page : "/");
        const std::string key = JServerAdmission::changeKey();
        if (key.empty()) {
            return name + " serves " + page;
        }
        // The page's own address carries the key (its scripts take it from there), and a set
        // request must carry it among its items.
        const std::string shown = keyShown ? key : kKeyNotShown;
        std::string line = name + " serves " + page + "?key=" + shown;
        if (known) {
            line += "; set requests need key=" + shown + (keyShown ? "" : " (the key given to patchhost)") +
                    ": " + address + known->setExample + "&key=" + shown;
        }
        return line;
    }
    std::string line = name + " cannot listen on " + where + ": " + systemWords(report.reason, report.port) +
                       "; free the port";
    if (!known) {
        return line + " and start the module again";
    }
    return line + " (or set " + name + ".port to another), then: send " + name + "." + known->startInput +
           " 1";
}

}  // namespace

struct ListenLines::Reports {
    struct Waiting {
        JModuleObj* module;
        JListenReport report;
    };
    std::mutex lock;
    std::vector<Waiting> waiting;
};

ListenLines::ListenLines(JPatch& hostPatch, std::FILE* output)
    : patch(hostPatch), out(output), reports(std::make_shared<Reports>()) {
    previousRepaint = patch.setRepaintListener([this](JModuleObj& module) {
        writeLines();
        if (previousRepaint) {
            previousRepaint(module);
        }
    });
    // On the server's thread, whose body (the module) lives while it runs: the report waits for
    // the host's thread, which a repaint of the module wakes.
    previousObserver = setListenObserver([shared = reports](const JListenReport& report) {
        auto* module = dynamic_cast<JModuleObj*>(report.owner);
        if (!module) {
            return;
        }
        {
            std::lock_guard<std::mutex> guard(shared->lock);
            shared->waiting.push_back({module, report});
        }
        module->repaint();
    });
}

ListenLines::~ListenLines() {
    setListenObserver(std::move(previousObserver));
    patch.setRepaintListener(std::move(previousRepaint));
}

void ListenLines::writeLines() {
    std::vector<Reports::Waiting> taken;
    {
        std::lock_guard<std::mutex> guard(reports->lock);
        taken.swap(reports->waiting);
    }
    for (const Reports::Waiting& item : taken) {
        // Only modules of this patch, which nameOf finds without touching the module.
        const std::string name = patch.nameOf(item.module);
        if (name.empty()) {
            continue;
        }
        const std::string line = lineFor(name, *item.module, item.report, keyShown);
        output_lines::write(
            out, prompt.empty() || promptStream != out ? line + "\n" : "\r" + line + "\n" + prompt);
    }
}
