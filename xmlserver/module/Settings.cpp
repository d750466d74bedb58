// The table of XServer2's settings, and the one place that writes them.
#include "Settings.h"

#include <cstring>
#include <string>

#include "XServer2.h"

namespace settings {

namespace {

using enum Kind;
using enum StoredRule;

// A stored port is used as it stands, also outside the range the dialog offers (a patch may
// well serve on 8443 or 20000); one that is no TCP port at all would be served on its low 16
// bits, another port than the patch says, so it is refused.
constexpr int kLowestStoredPort = 0;
constexpr int kHighestStoredPort = 65535;

// In the order of the property list. A stored layout for fewer outputs than one triple makes no
// sense and reads as one, a larger one than the module has is kept (the layout clamps it); a
// stored interval outside its range is not trusted and reads as 0.
const Setting kSettings[] = {
    {"port", integer, 80, 80, 10000, refusedOutside, kLowestStoredPort, kHighestStoredPort, 0,
     &XServer2::port, nullptr},
    {"disableBrowserCaching", onOff, 0, 0, 1, onWhenNonZero, 0, 0, 5, nullptr,
     &XServer2::disableBrowserCaching},
    {"numberOutputValues", integer, 1, 1, XServer2::kValueCount, raisedToLowest, 0, 0, 1,
     &XServer2::numberOutputValues, nullptr},
    {"htmlRefreshInterval", integer, 0, 0, 30000, zeroOutsideRange, 0, 0, 2, &XServer2::htmlRefreshInterval,
     nullptr},
    {"debug", onOff, 0, 0, 1, onWhenNonZero, 0, 0, 3, nullptr, &XServer2::debug},
    {"synchOutputsWithInputs", onOff, 1, 0, 1, onWhenNonZero, 0, 0, 4, nullptr,
     &XServer2::synchOutputsWithInputs},
};

}  // namespace

// The only code the members let write them (TableOwned.h).
class Writer {
public:
    static void store(XServer2& server, const Setting& setting, int value) {
        if (setting.integerMember) {
            (server.*setting.integerMember).store(value);
        } else {
            (server.*setting.onOffMember).store(value != 0);
        }
    }
};

std::span<const Setting> all() { return kSettings; }

const Setting* named(const char* name) {
    for (const Setting& setting : kSettings) {
        if (std::strcmp(setting.name, name) == 0) {
            return &setting;
        }
    }
    return nullptr;
}

int valueOf(const XServer2& server, const Setting& setting) {
    if (setting.integerMember) {
        return server.*setting.integerMember;
    }
    return (server.*setting.onOffMember) ? 1 : 0;
}

void store(XServer2& server, const Setting& setting, int value) { Writer::store(server, setting, value); }

bool readStored(const Setting& setting, int stored, int& value, std::string& refusal) {
    switch (setting.stored) {
        case refusedOutside:
            if (stored < setting.storedLowest || stored > setting.storedHighest) {
                refusal = "\"" + std::string(setting.name) + "\" must lie in " +
                          std::to_string(setting.storedLowest) + " to " +
                          std::to_string(setting.storedHighest) + ", not " + std::to_string(stored);
                return false;
            }
            value = stored;
            return true;
        case raisedToLowest:
            value = stored < setting.lowest ? setting.lowest : stored;
            return true;
        case zeroOutsideRange:
            value = stored < setting.lowest || stored > setting.highest ? 0 : stored;
            return true;
        case onWhenNonZero:
            value = stored != 0 ? 1 : 0;
            return true;
    }
    return false;
}

}  // namespace settings
