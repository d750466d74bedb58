// XServer2's settings as one table: a row per setting, from which the property list, the stored
// content, the copy and a new module's defaults are all made. A new setting is a member in
// XServer2.h and a row in Settings.cpp; the tests walk every row.
#pragma once

#include <span>
#include <string>

#include "TableOwned.h"

class XServer2;

namespace settings {

enum class Kind {
    integer,  // a number offered from lowest to highest
    onOff,    // a choice of the host's off/on labels, stored as 0 or 1
};

// How an entry of stored content reads back. A missing entry reads as 0, then as its rule says.
enum class StoredRule {
    refusedOutside,    // as stored within storedLowest..storedHighest; content outside is refused
    raisedToLowest,    // below the dialog's lowest it reads as that lowest; above, as stored
    zeroOutsideRange,  // outside the dialog's range it reads as 0
    onWhenNonZero,     // any value but 0 is on
};

struct Setting {
    const char* name;  // the property's name and the stored entry's key
    Kind kind;
    int byDefault;        // a new module's value (onOff: 0 or 1)
    int lowest, highest;  // what the property dialog offers (onOff: 0 and 1)
    StoredRule stored;
    int storedLowest, storedHighest;  // the values stored content may hold (refusedOutside only)
    int entry;  // where its entry stands among the module's own in the stored content, from 0
    // The member behind it: integerMember for Kind::integer, onOffMember for Kind::onOff; the other is null.
    TableOwned<int> XServer2::*integerMember;
    TableOwned<bool> XServer2::*onOffMember;
};

// Every setting, in the order of the property list.
std::span<const Setting> all();
// The setting of that property name, or null.
const Setting* named(const char* name);

// The setting's value as an integer (onOff: 0 or 1).
int valueOf(const XServer2& server, const Setting& setting);
// Stores value unchecked (an onOff setting is on for any value but 0).
void store(XServer2& server, const Setting& setting, int value);

// What a stored entry reads back as, by the setting's rule, in value; false for content the
// rule refuses, with refusal saying why ("\"port\" must lie in 0 to 65535, not 70000").
bool readStored(const Setting& setting, int stored, int& value, std::string& refusal);

}  // namespace settings
