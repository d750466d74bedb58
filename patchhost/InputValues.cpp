// Keeping the last value of each input as values are sent and announced.
#include "InputValues.h"

#include "PortAccess.h"

InputValues::InputValues(JPatch& hostPatch) : patch(hostPatch) {
    previous = patch.setAnnounceListener([this](JModuleObj& module, int output) {
        announced(module, output);
        if (previous) {
            previous(module, output);
        }
    });
}

InputValues::~InputValues() { patch.setAnnounceListener(std::move(previous)); }

void InputValues::send(JModuleObj& module, int input, const PortValue& value) {
    values[{&module, input}] = value;
    sendValue(module, input, value);
}

const PortValue* InputValues::last(const JModuleObj& module, int input) const {
    auto found = values.find({&module, input});
    return found == values.end() ? nullptr : &found->second;
}

// Before the linked engines run, so the value is the one each of them fetches.
void InputValues::announced(JModuleObj& module, int output) {
    const std::vector<JLinkObj*> links = patch.linksFrom(&module, output);
    if (links.empty()) {
        return;
    }
    const PortValue value = fetchValue(module, output);
    for (const JLinkObj* link : links) {
        values[{link->to(), link->input()}] = value;
    }
}
