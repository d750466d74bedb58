// XServer2's stored settings: six named integers after the base's own content.
#include "SettingRanges.h"
#include "XServer2.h"

namespace {

using namespace setting_ranges;

int asStored(bool flag) { return flag ? 1 : 0; }

}  // namespace

void XServer2::writeContent(JOutputStream& out) {
    JAddObj::writeContent(out);
    putInteger(out, "port", port);
    putInteger(out, "numberOutputValues", numberOutputValues);
    putInteger(out, "htmlRefreshInterval", htmlRefreshInterval);
    putInteger(out, "debug", asStored(debug));
    putInteger(out, "synchOutputsWithInputs", asStored(synchOutputsWithInputs));
    putInteger(out, "disableBrowserCaching", asStored(disableBrowserCaching));
}

// A missing key reads as 0 for every setting, not as the default of a new module. Only the
// settings change: a running server keeps its port, and nothing is repainted.
void XServer2::readContent(JDictionary& in) {
    JAddObj::readContent(in);
    port = getInteger(in, "port", 0);
    debug = getInteger(in, "debug", 0) != 0;
    synchOutputsWithInputs = getInteger(in, "synchOutputsWithInputs", 0) != 0;
    disableBrowserCaching = getInteger(in, "disableBrowserCaching", 0) != 0;

    // A stored layout for fewer outputs than one triple makes no sense; it becomes one. A larger
    // one than the module has is kept (the layout clamps it).
    const int outputValues = getInteger(in, "numberOutputValues", 0);
    numberOutputValues = outputValues < kFewestOutputValues ? kFewestOutputValues : outputValues;

    // A stored interval outside the range is not trusted and reads as 0.
    const int interval = getInteger(in, "htmlRefreshInterval", 0);
    htmlRefreshInterval =
        interval < kShortestRefreshInterval || interval > kLongestRefreshInterval ? 0 : interval;
}
