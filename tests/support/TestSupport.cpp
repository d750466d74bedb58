// The shared test helpers: plug-in loading, debug capture, the recording surface, the probe
// module, free ports, TIME_WAIT counts and bounded waiting.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>

#include "ClientSockets.h"

namespace testing_support {

namespace {
// How often the waiting helpers look again.
constexpr std::chrono::milliseconds kPollStep{1};
}  // namespace

// The folder is loaded once, on the first call, but its errors are kept and reported again on
// every call, so each test that asks for the plug-ins fails and not just the first one. The loader
// and the error list are declared before the flag because its initialiser fills them.
JPluginLoader& loadPlugins() {
    static JPluginLoader loader;
    static std::vector<std::string> errors;
    static bool loaded = [] {
        loader.loadFolder(PM_PLUGIN_DIR, errors);
        return true;
    }();
    (void)loaded;
    for (const std::string& error : errors) {
        ADD_FAILURE() << error;
    }
    return loader;
}

// ---- DebugCapture

DebugCapture::DebugCapture() {
    // The sink holds this object's address and may be called from another thread, hence the lock
    // around each append.
    previous = JComponent::setDebugSink([this](const JString& line) {
        std::lock_guard<std::mutex> guard(mutex);
        captured.push_back(line.str());
    });
}

// Puts back the sink found at construction, so nested captures must end in reverse order: an outer
// one ended first would have its sink reinstalled by the inner one after its own life.
DebugCapture::~DebugCapture() { JComponent::setDebugSink(std::move(previous)); }

std::vector<std::string> DebugCapture::lines() const {
    std::lock_guard<std::mutex> guard(mutex);
    return captured;
}

void DebugCapture::clear() {
    std::lock_guard<std::mutex> guard(mutex);
    captured.clear();
}

// Matches a whole line, not a part of one, and a line captured before the call counts too: call
// clear() first to wait for a fresh one. The lock is held only during each look, so lines can
// arrive in between.
bool DebugCapture::waitForLine(const std::string& text, std::chrono::milliseconds timeout) {
    return waitUntil(
        [&] {
            std::lock_guard<std::mutex> guard(mutex);
            return std::find(captured.begin(), captured.end(), text) != captured.end();
        },
        timeout);
}

// ---- RecordingSurface

void RecordingSurface::setColor(const JColor& color) {
    // Each recorded call fills just the fields its operation uses. A shape doesn't carry its
    // colour: that is in the last setColor recorded before it.
    Call call;
    call.op = "setColor";
    call.color = color;
    calls.push_back(call);
}

void RecordingSurface::fillRect(int x, int y, int w, int h) {
    Call call;
    call.op = "fillRect";
    call.box = JRect(x, y, w, h);
    calls.push_back(call);
}

void RecordingSurface::drawRect(int x, int y, int w, int h) {
    Call call;
    call.op = "drawRect";
    call.box = JRect(x, y, w, h);
    calls.push_back(call);
}

void RecordingSurface::drawLine(double x1, double y1, double x2, double y2) {
    Call call;
    call.op = "drawLine";
    call.x1 = x1;
    call.y1 = y1;
    call.x2 = x2;
    call.y2 = y2;
    calls.push_back(call);
}

void RecordingSurface::drawText(const std::string& text, const JRect& box) {
    Call call;
    call.op = "drawText";
    call.box = box;
    call.text = text;
    calls.push_back(call);
}

// ---- ProbeModule

ProbeModule::ProbeModule(std::vector<int> inputTypes) : types(std::move(inputTypes)) {
    // The range checks below rely on this count matching the size of types.
    inputCount = static_cast<int>(types.size());
    outputCount = 0;
}

JString ProbeModule::inputTag(int n) {
    return n >= 0 && n < inputCount ? JString("in" + std::to_string(n)) : JString();
}

int ProbeModule::inputType(int n) { return n >= 0 && n < inputCount ? types[static_cast<size_t>(n)] : 0; }

// Fetches the announced value by handing the link a typed wrapper around a local variable, which
// the source fills in. The thread's id is kept so that a test can tell where the delivery ran.
void ProbeModule::engine(int n, JLinkObj& link) {
    if (n < 0 || n >= inputCount) {
        return;
    }
    Arrival arrival{n, "", std::this_thread::get_id()};
    const int type = types[static_cast<size_t>(n)];
    if (type == JIntegerData::id) {
        int value = 0;
        link.access(JIntegerData(value));
        arrival.value = std::to_string(value);
    } else if (type == JRealData::id) {
        double value = 0;
        link.access(JRealData(value));
        char text[64];
        // Seventeen significant digits tell any two doubles apart: 0.5 is recorded as "0.5", 0.1
        // as "0.10000000000000001".
        std::snprintf(text, sizeof text, "%.17g", value);
        arrival.value = text;
    } else if (type == JStringData::id) {
        JString value;
        link.access(JStringData(value));
        arrival.value = value.str();
    }
    // Recorded before the callback runs, so arrivals() called from it already includes this one.
    // The callback gets a reference into the record, which clear() would end.
    recorded.push_back(arrival);
    if (onArrival) {
        onArrival(recorded.back());
    }
}

std::vector<ProbeModule::Arrival> ProbeModule::arrivals() const { return recorded; }

// One text per arrival, in order of arrival: 42 on input 0 gives "0=42".
std::vector<std::string> ProbeModule::arrivalTexts() const {
    std::vector<std::string> texts;
    for (const Arrival& arrival : recorded) {
        texts.push_back(std::to_string(arrival.input) + "=" + arrival.value);
    }
    return texts;
}

void ProbeModule::clear() { recorded.clear(); }

// Only prints; the running test goes on with its other rows.
void skipRow(const std::string& row, const std::string& reason) {
    std::printf("[  SKIPPED ROW ] %s: %s\n", row.c_str(), reason.c_str());
}

// ---- ports and waiting

namespace {

// The first port of the system's range for ephemeral ports (those it gives client sockets and
// bind to port 0): Linux's setting, 32768 where it cannot be read.
int firstEphemeralPort() {
    std::ifstream in("/proc/sys/net/ipv4/ip_local_port_range");
    int low = 0;
    return in >> low && low > 0 ? low : 32768;
}

}  // namespace

// A port below the ephemeral range: while a test holds it, no client socket of this or any
// other program is given it, so its server can bind it, and a TIME_WAIT with it as local port is
// one of the connections that the server accepted. The bind takes no SO_REUSEADDR, so a port
// whose earlier connections still wait in TIME_WAIT is passed over.
int freePort() {
    constexpr int kFirst = 10000;
    static std::mt19937 random(std::random_device{}());
    static std::mutex lock;
    // With a system range starting at 32768 or above, candidates are 10000 to 32767. If it started
    // at 10500, just 500 ports would remain, so the loop is skipped for the fallback below.
    const int end = std::min(firstEphemeralPort(), 32768);
    for (int attempt = 0; end - kFirst > 1000 && attempt < 100; ++attempt) {
        int port = 0;
        {
            // Guards the shared generator only; the binds of several threads may overlap.
            std::lock_guard<std::mutex> guard(lock);
            port = kFirst + static_cast<int>(random() % static_cast<unsigned>(end - kFirst));
        }
        const int fd = tcpSocket();
        const bool free = fd >= 0 && bindLoopback(fd, port);
        closeSocket(fd);
        if (free) {
            return port;
        }
    }
    const int fd = tcpSocket();
    if (fd < 0) {
        return 0;
    }
    // Fallback: the system picks the port, which must be read before the socket is closed.
    const int port = bindLoopback(fd, 0) ? localPort(fd) : 0;
    closeSocket(fd);
    return port;
}

// An empty remotePorts counts every match; otherwise the peer's port must be in the list. A table
// that cannot be opened adds nothing.
int timeWaitCount(int port, const std::vector<int>& remotePorts) {
    constexpr const char* kTimeWait = "06";
    int count = 0;
    const auto portOf = [](const std::string& address) {
        const auto colon = address.rfind(':');
        // The tables write ports in hexadecimal after the last colon: "0100007F:1F90" gives 8080.
        // The -1 matches no real port.
        return colon == std::string::npos ? -1 : std::stoi(address.substr(colon + 1), nullptr, 16);
    };
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);  // the column names
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state;
            fields >> slot >> local >> remote >> state;
            if (state != kTimeWait || portOf(local) != port) {
                continue;
            }
            if (remotePorts.empty() ||
                std::find(remotePorts.begin(), remotePorts.end(), portOf(remote)) != remotePorts.end()) {
                ++count;
            }
        }
    }
    return count;
}

// The condition is tested before the deadline, so even a zero timeout looks once. Pending
// deliveries of the patch run first, on the calling thread, so that the condition sees their
// effect.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout, JPatch* patch) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (patch) {
            patch->deliverPending();
        }
        if (condition()) {
            return true;
        }
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            return false;
        }
        // Never waits past the deadline: with 10 ms left the step is 1 ms, with 0.4 ms left it
        // rounds down to 0 and the loop looks again at once.
        auto step =
            std::min(kPollStep, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now));
        if (patch) {
            patch->waitForPending(step);
        } else {
            std::this_thread::sleep_for(step);
        }
    }
}

}  // namespace testing_support
