// Request reports from the servers' threads, written as lines on the host's thread.
#include "RequestLines.h"

#include <mutex>
#include <utility>
#include <vector>

#include "ControlEscaping.h"
#include "OutputLines.h"

namespace {

std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) {
        text += (text.empty() ? "" : ", ") + item;
    }
    return text;
}

}  // namespace

std::string requestLine(const std::string& name, const JRequestReport& report) {
    std::string line = name + " " + (report.client.empty() ? "?" : report.client) + " " +
                       (report.path.empty() ? "(no path)" : report.path) + " -> " + report.reply;
    if (!report.applied.empty()) {
        line += "; set " + joined(report.applied);
    } else if (report.setRequest) {
        line += "; nothing set";
    }
    if (!report.passedOver.empty()) {
        line += "; passed over " + joined(report.passedOver);
    }
    // What a client sent reaches the terminal: one line, no control character.
    return control_escaping::escapeControls(line, control_escaping::LineFeeds::escape);
}

struct RequestLines::Reports {
    struct Waiting {
        JModuleObj* module;
        JRequestReport report;
    };
    std::mutex lock;
    std::vector<Waiting> waiting;
    std::size_t dropped = 0;
};

RequestLines::RequestLines(JPatch& hostPatch, std::FILE* output)
    : patch(hostPatch), out(output), reports(std::make_shared<Reports>()) {
    previousRepaint = patch.setRepaintListener([this](JModuleObj& module) {
        writeLines();
        if (previousRepaint) {
            previousRepaint(module);
        }
    });
}

RequestLines::~RequestLines() {
    show(false);
    patch.setRepaintListener(std::move(previousRepaint));
}

void RequestLines::show(bool on) {
    if (on == showing) {
        return;
    }
    showing = on;
    if (!on) {
        setRequestObserver(std::move(previousObserver));
        std::lock_guard<std::mutex> guard(reports->lock);
        reports->waiting.clear();
        reports->dropped = 0;
        return;
    }
    // On the server's thread, whose body (the module) lives while it runs: the report waits for
    // the host's thread, which a repaint of the module wakes.
    previousObserver = setRequestObserver([shared = reports](JModuleObj& module, JRequestReport report) {
        {
            std::lock_guard<std::mutex> guard(shared->lock);
            if (shared->waiting.size() >= kMaxWaiting) {
                ++shared->dropped;
                return;
            }
            shared->waiting.push_back({&module, std::move(report)});
        }
        module.repaint();
    });
}

void RequestLines::writeLines() {
    std::vector<Reports::Waiting> taken;
    std::size_t dropped = 0;
    {
        std::lock_guard<std::mutex> guard(reports->lock);
        taken.swap(reports->waiting);
        std::swap(dropped, reports->dropped);
    }
    std::string text;
    if (dropped > 0) {
        text += "requests: " + std::to_string(dropped) + " lines dropped while the patch was busy\n";
    }
    for (const Reports::Waiting& item : taken) {
        // Only modules of this patch, which nameOf finds without touching the module.
        const std::string name = patch.nameOf(item.module);
        if (!name.empty()) {
            text += requestLine(name, item.report) + "\n";
        }
    }
    if (!text.empty()) {
        output_lines::write(out, prompt.empty() || promptStream != out ? text : "\r" + text + prompt);
    }
}
