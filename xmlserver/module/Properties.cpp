// XServer2's property list: the host's own properties, then the six settings.
#include "SettingRanges.h"
#include "XServer2.h"

namespace {

// The dialog offers the ranges; updateProperty stores what it is given unchecked.
using namespace setting_ranges;

JIntegerListProperty choice(const char* name, bool on) {
    return JIntegerListProperty(JString(name), on ? 1 : 0, JArray(JIntegerListProperty::booleanTag));
}

}  // namespace

JArray XServer2::getProperties() {
    JArray list = JModuleObj::getProperties();
    list.append(JIntegerProperty(JString("port"), port, kLowestPort, kHighestPort));
    list.append(choice("disableBrowserCaching", disableBrowserCaching));
    list.append(JIntegerProperty(JString("numberOutputValues"), numberOutputValues, kFewestOutputValues,
                                 kMostOutputValues));
    list.append(JIntegerProperty(JString("htmlRefreshInterval"), htmlRefreshInterval,
                                 kShortestRefreshInterval, kLongestRefreshInterval));
    list.append(choice("debug", debug));
    list.append(choice("synchOutputsWithInputs", synchOutputsWithInputs));
    return list;
}

// Host thread. A new port is used at the next start of the server; a running listener keeps
// its own. A choice property turns its setting on for any non-zero entry number.
bool XServer2::updateProperty(JProperty& property) {
    if (JModuleObj::updateProperty(property)) {
        return true;
    }
    const JString name = property.getName();
    const int value = property.intValue();
    if (name == "port") {
        port = value;
    } else if (name == "disableBrowserCaching") {
        disableBrowserCaching = value != 0;
    } else if (name == "numberOutputValues") {
        numberOutputValues = value;
    } else if (name == "htmlRefreshInterval") {
        htmlRefreshInterval = value;
    } else if (name == "debug") {
        debug = value != 0;
    } else if (name == "synchOutputsWithInputs") {
        synchOutputsWithInputs = value != 0;
    } else {
        return false;
    }
    repaint();
    return true;
}
