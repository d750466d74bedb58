// The patch around a line reader that the engine tests drive.
#include "LineReaderPatch.h"

// The patch owns the three modules and the members only point at them. The type lists follow the
// port constants: string, integer, integer for the source's name, enabled and tick, and string,
// integer for the probe.
LineReaderPatch::LineReaderPatch(bool loopTick) {
    source = static_cast<testing_support::SourceModule*>(
        patch.addModule("source", std::make_unique<testing_support::SourceModule>(std::vector<int>{
                                      JStringData::id, JIntegerData::id, JIntegerData::id})));
    reader = static_cast<JLineTapObj*>(patch.addModule("reader", std::make_unique<JLineTapObj>()));
    probe = static_cast<testing_support::ProbeModule*>(patch.addModule(
        "probe",
        std::make_unique<testing_support::ProbeModule>(std::vector<int>{JStringData::id, JIntegerData::id})));
    patch.connect(source, kNameOutput, reader, JLineTapObj::kFileNameInput);
    patch.connect(source, kEnabledOutput, reader, JLineTapObj::kEnabledInput);
    // The probe hears file_is_open before the loop does, so arrivals read in causal order.
    patch.connect(reader, JLineTapObj::kTextOutput, probe, kTextArrival);
    patch.connect(reader, JLineTapObj::kFileIsOpenOutput, probe, kOpenArrival);
    // The tick input takes one link, so it is one or the other. With the loop, the source's tick
    // output stays unlinked and sendTick does not reach the reader.
    if (loopTick) {
        patch.connect(reader, JLineTapObj::kFileIsOpenOutput, reader, JLineTapObj::kTickInput);
    } else {
        patch.connect(source, kTickOutput, reader, JLineTapObj::kTickInput);
    }
}

std::vector<std::pair<int, std::string>> LineReaderPatch::takeArrivals() {
    std::vector<std::pair<int, std::string>> seen;
    for (const auto& arrival : probe->arrivals()) {
        seen.emplace_back(arrival.input, arrival.value);
    }
    // Cleared after copying, so the next call gives only what arrived since.
    probe->clear();
    return seen;
}

std::string LineReaderPatch::fetchText() {
    JString value;
    // The link has no target; access fills value through the data object wrapped around it.
    JLinkObj link(reader, JLineTapObj::kTextOutput, nullptr, 0);
    link.access(JStringData(value));
    return value.str();
}

int LineReaderPatch::fetchFileIsOpen() {
    // Neither 0 nor 1, so a fetch that writes nothing shows.
    int value = -1;
    JLinkObj link(reader, JLineTapObj::kFileIsOpenOutput, nullptr, 0);
    link.access(JIntegerData(value));
    return value;
}
