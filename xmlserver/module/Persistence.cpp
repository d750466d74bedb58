// XServer2's stored settings: one named integer per setting after the base's own content.
#include <algorithm>
#include <string>
#include <vector>

#include "JException.h"
#include "Settings.h"
#include "XServer2.h"

void XServer2::writeContent(JOutputStream& out) {
    JAddObj::writeContent(out);
    std::vector<const settings::Setting*> inOrder;
    for (const settings::Setting& setting : settings::all()) {
        inOrder.push_back(&setting);
    }
    std::sort(inOrder.begin(), inOrder.end(),
              [](const settings::Setting* a, const settings::Setting* b) { return a->entry < b->entry; });
    for (const settings::Setting* setting : inOrder) {
        putInteger(out, setting->name, settings::valueOf(*this, *setting));
    }
}

// A missing key reads as 0 for every setting, not as the default of a new module, and then as
// its setting's rule says. Content that a rule refuses changes nothing: it throws a JException*
// naming the entry and the value before anything is read. Only the settings change: a running
// server keeps its port, and nothing is repainted.
void XServer2::readContent(JDictionary& in) {
    std::vector<int> values;
    for (const settings::Setting& setting : settings::all()) {
        int value = 0;
        std::string refusal;
        if (!settings::readStored(setting, getInteger(in, setting.name, 0), value, refusal)) {
            throw new JException(JString(refusal));
        }
        values.push_back(value);
    }
    JAddObj::readContent(in);
    std::size_t next = 0;
    for (const settings::Setting& setting : settings::all()) {
        settings::store(*this, setting, values[next++]);
    }
}
