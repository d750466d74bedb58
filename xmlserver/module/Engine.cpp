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

// One value input of one kind: fetches the value, stores it at index i and, when mirroring,
// also as output value i. Returns the output to announce, or -1.
template <typename Wrapper, typename Value>
int receiveValue(XServer2& server, JLinkObj& link, int i, Value (&in)[XServer2::kValueCount],
                 Value (&out)[XServer2::kValueCount], JValueKind kind, bool mirror) {
    Value value{};
    link.access(Wrapper(value));
    std::lock_guard<JCriticalSection> guard(server.tableLock);
    in[i] = value;
    if (!mirror) {
        return -1;
    }
    out[i] = value;
    server.valueChanged(kind, i);
    return XServer2::outputOf(i, kind);
}

}  // namespace

void XServer2::engine(int n, JLinkObj& link) {
    if (n < 0 || n >= kInputCount) {
        return;
    }

    if (n == kReadInput) {
        int value = 0;
        link.access(JIntegerData(value));
        server_life::takeReadInput(*this, value);
        if (value != 0 && serverState == server_state::kStopped) {
            startServer(port);
        } else if (value == 0 && serverState != server_state::kStopped) {
            close();
        }
        return;
    }

    if (n == kTemplateInput) {
        JString value;
        link.access(JStringData(value));
        setTemplate(value);
        return;
    }

    // The mirroring reads the setting once, so store and announcement agree.
    const bool mirror = synchOutputsWithInputs;
    int announced;
    if (n < kFirstRealInput) {
        announced = receiveValue<JIntegerData>(*this, link, n - kFirstIntInput, inInts, outInts,
                                               JValueKind::integer, mirror);
    } else if (n < kFirstStringInput) {
        announced = receiveValue<JRealData>(*this, link, n - kFirstRealInput, inReals, outReals,
                                            JValueKind::real, mirror);
    } else {
        announced = receiveValue<JStringData>(*this, link, n - kFirstStringInput, inStrings, outStrings,
                                              JValueKind::string, mirror);
    }
    if (announced >= 0) {
        broadcast(announced);
    }
}

// Writes the value of output 3i + k through data (k the value kind). An output outside the 300
// value outputs, or a wrapper of another kind, is left alone.
void XServer2::access(int output, JLinkObj&, const JDataType& data) {
    if (output < 0 || output >= kOutputCount) {
        return;
    }
    const int i = output / 3;
    const JValueKind kind = kindOfOutput(output);
    if (data.typeId() != typeCodeOf(kind)) {
        return;
    }
    std::lock_guard<JCriticalSection> guard(tableLock);
    switch (kind) {
        case JValueKind::integer:
            wrappedVariable<JIntegerData>(data) = outInts[i];
            break;
        case JValueKind::real:
            wrappedVariable<JRealData>(data) = outReals[i];
            break;
        case JValueKind::string:
            wrappedVariable<JStringData>(data) = outStrings[i];
            break;
    }
}
