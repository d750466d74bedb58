// Values arriving at XServer2's inputs (engine) and handed out at its outputs (access).
//
// Host thread. An arriving value is fetched into a local first and stored under tableLock
// afterwards: the fetch calls the sender's access(), which may be this module's own (an output
// wired back to one of its inputs) and would then take tableLock itself. Announcements are
// made after the lock is released, since a linked engine fetches back through access().
#include <mutex>

#include "XServer2.h"

namespace {

constexpr int kReadInput = 0;
constexpr int kTemplateInput = 1;

}  // namespace

void XServer2::engine(int n, JLinkObj& link) {
    if (n < 0 || n >= kInputCount) {
        return;
    }

    if (n == kReadInput) {
        int value = 0;
        link.access(JIntegerData(value));
        readInput = value;
        if (value != 0 && serverState == 0) {
            startServer(port);
        } else if (value == 0 && serverState != 0) {
            close();
        }
        return;
    }

    if (n == kTemplateInput) {
        JString value;
        link.access(JStringData(value));
        std::lock_guard<JCriticalSection> guard(tableLock);
        templateText = value;
        trace("templateText is:");
        trace(templateText);
        compileTemplate();
        trace(compiledTemplate);
        renderTemplate();
        return;
    }

    // The mirroring reads the setting once, so store and announcement agree.
    bool mirror = synchOutputsWithInputs;
    int announced = -1;
    if (n < kFirstRealInput) {
        int i = n - kFirstIntInput;
        int value = 0;
        link.access(JIntegerData(value));
        std::lock_guard<JCriticalSection> guard(tableLock);
        inInts[i] = value;
        if (mirror) {
            outInts[i] = value;
            announced = outputOf(i, kIntKind);
        }
    } else if (n < kFirstStringInput) {
        int i = n - kFirstRealInput;
        double value = 0.0;
        link.access(JRealData(value));
        std::lock_guard<JCriticalSection> guard(tableLock);
        inReals[i] = value;
        if (mirror) {
            outReals[i] = value;
            announced = outputOf(i, kRealKind);
        }
    } else {
        int i = n - kFirstStringInput;
        JString value;
        link.access(JStringData(value));
        std::lock_guard<JCriticalSection> guard(tableLock);
        inStrings[i] = value;
        if (mirror) {
            outStrings[i] = value;
            announced = outputOf(i, kStringKind);
        }
    }
    if (announced >= 0) {
        broadcast(announced);
    }
}

// Writes the value of output 3i + k through data (k 0 integer, 1 real, 2 string). An output
// outside the 300 value outputs, or a wrapper of another kind, is left alone.
void XServer2::access(int output, JLinkObj&, const JDataType& data) {
    if (output < 0 || output >= kOutputCount) {
        return;
    }
    int i = output / 3;
    std::lock_guard<JCriticalSection> guard(tableLock);
    switch (output % 3) {
        case kIntKind:
            if (data.typeId() == JIntegerData::id) {
                static_cast<int&>(static_cast<const JIntegerData&>(data)) = outInts[i];
            }
            break;
        case kRealKind:
            if (data.typeId() == JRealData::id) {
                static_cast<double&>(static_cast<const JRealData&>(data)) = outReals[i];
            }
            break;
        default:
            if (data.typeId() == JStringData::id) {
                static_cast<JString&>(static_cast<const JStringData&>(data)) = outStrings[i];
            }
            break;
    }
}
