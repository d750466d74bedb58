// Shared test helpers: plug-in loading, debug capture, a recording surface, a probe module
// that records what reaches its inputs, free ports and bounded waiting.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "JComponent.h"
#include "JGraphics.h"
#include "JModuleObj.h"
#include "JPatch.h"
#include "JPluginLoader.h"

// A test, or a row of a table, that means something on Linux only is skipped on Windows, and
// says so and why in the test's output: never silently.
#ifdef _WIN32
#define PM_LINUX_ONLY(reason) GTEST_SKIP() << "Linux only: " << (reason)
#else
#define PM_LINUX_ONLY(reason) static_cast<void>(0)
#endif

namespace testing_support {

#ifdef _WIN32
constexpr bool kOnWindows = true;
#else
constexpr bool kOnWindows = false;
#endif

// Says in the test's output that a row of a table is skipped on this platform, and why.
void skipRow(const std::string& row, const std::string& reason);

// The plug-ins of the build tree, loaded once per test process (fails the test on an error).
JPluginLoader& loadPlugins();

// Captures every debug line while it lives; restores the previous sink afterwards.
class DebugCapture {
public:
    DebugCapture();
    ~DebugCapture();
    std::vector<std::string> lines() const;
    void clear();
    // Waits (bounded) until a line equal to text has been written.
    bool waitForLine(const std::string& text, std::chrono::milliseconds timeout);

private:
    mutable std::mutex mutex;
    std::vector<std::string> captured;
    JComponent::Sink previous;
};

// A surface that records every call made on it.
class RecordingSurface : public JSurface {
public:
    struct Call {
        std::string op;                         // "setColor", "fillRect", "drawRect", "drawLine", "drawText"
        JColor color;                           // setColor
        JRect box;                              // fillRect, drawRect, drawText
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // drawLine
        std::string text;                       // drawText
    };
    void setColor(const JColor& color) override;
    void fillRect(int x, int y, int w, int h) override;
    void drawRect(int x, int y, int w, int h) override;
    void drawLine(double x1, double y1, double x2, double y2) override;
    void drawText(const std::string& text, const JRect& box) override;

    std::vector<Call> calls;
};

// A module with the inputs it is given, recording every arrival in order. It fetches each
// value through the link at once, as a real module does.
class ProbeModule : public JAddObj {
public:
    struct Arrival {
        int input;
        std::string value;  // "%d", "%.17g" or the string's text
        std::thread::id thread;
    };
    explicit ProbeModule(std::vector<int> inputTypes);
    ProbeModule(const ProbeModule&) = default;
    const char* className() const override { return "ProbeModule"; }
    JObject* clone() const override { return new ProbeModule(*this); }
    JString inputTag(int n) override;  // "in0", "in1", ...
    int inputType(int n) override;
    void engine(int n, JLinkObj& link) override;

    std::vector<Arrival> arrivals() const;
    // The arrivals as "input=value", in order.
    std::vector<std::string> arrivalTexts() const;
    void clear();
    // Called after each arrival has been recorded (on the host's thread).
    std::function<void(const Arrival&)> onArrival;

private:
    std::vector<int> types;
    std::vector<Arrival> recorded;
};

// A TCP port on 127.0.0.1 that was free a moment ago, below the system's range of ephemeral
// ports (so that no client socket takes it meanwhile).
int freePort();

// The TCP sockets of this machine (IPv4 and IPv6) in TIME_WAIT whose local port is port, and,
// when remotePorts are given, whose remote port is one of them: the server's side of those
// connections only. Read from /proc/net/tcp and /proc/net/tcp6 (Linux only).
int timeWaitCount(int port, const std::vector<int>& remotePorts = {});

// Polls condition until it holds or timeout passes; delivers the patch's queued work between
// polls when a patch is given (call it on the patch's host thread). True when it held.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
               JPatch* patch = nullptr);

}  // namespace testing_support
