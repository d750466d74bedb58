// A patch around one line reader, as the host would wire it: a source module that sends the
// file name, enabled and tick, and a probe that records what the reader announces.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "JLineTapObj.h"
#include "JPatch.h"
#include "SourceModule.h"
#include "TestSupport.h"

struct LineReaderPatch {
    // The source's outputs, linked to the reader's inputs of the same names.
    static constexpr int kNameOutput = 0;
    static constexpr int kEnabledOutput = 1;
    static constexpr int kTickOutput = 2;
    // Probe inputs: what arrives from the reader's text output and from its file_is_open.
    static constexpr int kTextArrival = 0;
    static constexpr int kOpenArrival = 1;

    // loopTick links file_is_open back to the reader's own tick; otherwise the source's third
    // output drives the tick.
    explicit LineReaderPatch(bool loopTick = false);

    void sendName(const std::string& name) { source->send(kNameOutput, name); }
    void sendEnabled(int value) { source->send(kEnabledOutput, value); }
    void sendTick(int value) { source->send(kTickOutput, value); }
    // Names the file, then enables the reader.
    void readFile(const std::string& name) {
        sendName(name);
        sendEnabled(1);
    }

    // (probe input, value) in the order they arrived; clears the record.
    std::vector<std::pair<int, std::string>> takeArrivals();
    // The value a linked module would fetch from output 0 or 1 now.
    std::string fetchText();
    int fetchFileIsOpen();

    JPatch patch;
    testing_support::SourceModule* source = nullptr;
    JLineTapObj* reader = nullptr;
    testing_support::ProbeModule* probe = nullptr;
};
