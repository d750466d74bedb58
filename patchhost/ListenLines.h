// The lines that tell a person where the patch's servers can be reached, or why one cannot be
// and how to start it again.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "JListenReports.h"
#include "JPatch.h"

// One line on out for each module whose server begins to listen ("server serves
// http://127.0.0.1:8080/h"; with a key for set requests, where the key goes: "server serves
// http://0.0.0.0:8080/h?key=KEY; set requests need key=KEY: http://0.0.0.0:8080/set?i0=1&key=KEY")
// and for each that cannot ("server cannot listen on ...: the
// reason; ... then: send server.readInput 1"). The host's sockets report on the server's own
// thread; the lines are written on the host's thread, with the module's name in the patch.
class ListenLines {
public:
    // Host thread, before the patch starts any server. Takes the host's listen reports and the
    // patch's repaints (which it passes on to the listener it replaces) until destroyed.
    ListenLines(JPatch& patch, std::FILE* out);
    ListenLines(const ListenLines&) = delete;
    ListenLines& operator=(const ListenLines&) = delete;
    ~ListenLines();

    // Written again to terminal after each line written there, which then starts at the
    // beginning of the terminal's line (where the console's prompt stood); a line written to a
    // file leaves the prompt where it is. None by default.
    void setPrompt(std::string text, std::FILE* terminal) {
        prompt = std::move(text);
        promptStream = terminal;
    }
    // Whether the lines write out the key that set requests need (one made at random, which
    // the person has no other way to learn), or show it as "key=…" (one they gave, which a line
    // in a log must not hand to whoever reads it). Shown by default.
    void setKeyShown(bool shown) { keyShown = shown; }

private:
    struct Reports;  // shared with the observer, which a server thread may still be running

    void writeLines();

    JPatch& patch;
    std::FILE* out;
    std::string prompt;
    std::FILE* promptStream = nullptr;
    bool keyShown = true;
    std::shared_ptr<Reports> reports;
    JPatch::RepaintListener previousRepaint;
    JListenObserver previousObserver;
};
