// The lines that show each request the patch's servers answer, while a person asks for them
// (the console's "requests on", or --show-requests): the client, the path (a key shown as
// "key=…"), the reply, and for a set request what it set and what it passed over and why.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "JPatch.h"
#include "JRequestObserver.h"

// "server 127.0.0.1:52344 /set?i0=12abc&i10=5 -> values set; set i0=12 (from "12abc"); passed
// over i10=5 (index 0 to 9 only)": the line for the module named name.
std::string requestLine(const std::string& name, const JRequestReport& report);

class RequestLines {
public:
    // Host thread. Takes the patch's repaints (and passes them on) until destroyed; writes
    // nothing until shown.
    RequestLines(JPatch& patch, std::FILE* out);
    RequestLines(const RequestLines&) = delete;
    RequestLines& operator=(const RequestLines&) = delete;
    ~RequestLines();

    // Host thread: from now on the servers report each request, and its line is written to out
    // on the host's thread; or no more lines. A report still waiting when they stop is dropped.
    void show(bool on);
    bool shown() const { return showing; }
    // As ListenLines::setPrompt.
    void setPrompt(std::string text, std::FILE* terminal) {
        prompt = std::move(text);
        promptStream = terminal;
    }

    // Reports waiting for the host's thread beyond this many are dropped, and the next line
    // says how many: a host's thread that is held up must not make the servers' memory grow.
    static constexpr std::size_t kMaxWaiting = 10000;

private:
    struct Reports;  // shared with the observer, which a server thread may be running

    void writeLines();

    JPatch& patch;
    std::FILE* out;
    std::string prompt;
    std::FILE* promptStream = nullptr;
    bool showing = false;
    std::shared_ptr<Reports> reports;
    JPatch::RepaintListener previousRepaint;
    JRequestObserver previousObserver;
};
