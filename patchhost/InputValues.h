// The last value that reached each input of a patch, which the modules do not give out: a
// value announced along a link, or one the host sent (start values, the console's send).
#pragma once

#include <map>
#include <utility>

#include "JPatch.h"
#include "PortValue.h"

class InputValues {
public:
    // Host thread. Takes the patch's announcements (passing them on to the listener it replaces)
    // until destroyed.
    explicit InputValues(JPatch& patch);
    InputValues(const InputValues&) = delete;
    InputValues& operator=(const InputValues&) = delete;
    ~InputValues();

    // Host thread. Sends value to the input as a linked output would (see sendValue) and keeps
    // it as the input's last value. Module exceptions pass through.
    void send(JModuleObj& module, int input, const PortValue& value);
    // The input's last value; null when none has reached it yet.
    const PortValue* last(const JModuleObj& module, int input) const;

private:
    void announced(JModuleObj& module, int output);

    JPatch& patch;
    JPatch::AnnounceListener previous;
    std::map<std::pair<const JModuleObj*, int>, PortValue> values;
};
