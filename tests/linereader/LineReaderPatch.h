// A patch around one line reader, as the host would wire it: a source module that sends the
// file name, enabled and tick, and a probe that records what the reader announces.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "JLineTapObj.h"
#include "JPatch.h"
#include "TestSupport.h"

// Sends values into a patch: output 0 a string, outputs 1 and 2 integers.
class ValueSource : public JAddObj {
public:
    ValueSource();
    const char* className() const override { return "ValueSource"; }
    JObject* clone() const override { return new ValueSource(*this); }
    JString outputTag(int n) override;
    int outputType(int n) override;
    void access(int output, JLinkObj& link, const JDataType& data) override;

    void sendString(const std::string& value);
    void sendInteger(int output, int value);

private:
    JString text;
    int integers[3] = {};
};

struct LineReaderPatch {
    // Probe inputs: what arrives from the reader's text output and from its file_is_open.
    static constexpr int kTextArrival = 0;
    static constexpr int kOpenArrival = 1;

    // loopTick links file_is_open back to the reader's own tick; otherwise the source's third
    // output drives the tick.
    explicit LineReaderPatch(bool loopTick = false);

    void sendName(const std::string& name) { source->sendString(name); }
    void sendEnabled(int value) { source->sendInteger(1, value); }
    void sendTick(int value) { source->sendInteger(2, value); }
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
    ValueSource* source = nullptr;
    JLineTapObj* reader = nullptr;
    testing_support::ProbeModule* probe = nullptr;
};
