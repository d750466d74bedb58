// XServer2's property list: the host's own properties, then the settings of the table.
#include "Settings.h"
#include "XServer2.h"

JArray XServer2::getProperties() {
    JArray list = JModuleObj::getProperties();
    for (const settings::Setting& setting : settings::all()) {
        const JString name(setting.name);
        const int value = settings::valueOf(*this, setting);
        if (setting.kind == settings::Kind::onOff) {
            list.append(JIntegerListProperty(name, value, JArray(JIntegerListProperty::booleanTag)));
        } else {
            list.append(JIntegerProperty(name, value, setting.lowest, setting.highest));
        }
    }
    return list;
}

// Host thread. The dialog offers the ranges; what it hands back is stored unchecked. A new port
// is used at the next start of the server, a running listener keeps its own. A choice property
// turns its setting on for any non-zero entry number.
bool XServer2::updateProperty(JProperty& property) {
    if (JModuleObj::updateProperty(property)) {
        return true;
    }
    const settings::Setting* setting = settings::named(property.getName().c_str());
    if (!setting) {
        return false;
    }
    settings::store(*this, *setting, property.intValue());
    repaint();
    return true;
}
