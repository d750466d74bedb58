// The patch: links and their type check, inputSet, depth-first delivery on the host's thread,
// the queue from other threads, and the purge of a removed module's queued work.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include "JException.h"
#include "JPatch.h"
#include "PlatformWaiting.h"
#include "SourceModule.h"
#include "TestSupport.h"

namespace {

// 1 when the descriptor is ready without waiting, 0 when not.
int readyNow(int descriptor) {
    bool ready = false;
    return platform::waitForAny(&descriptor, &ready, 1, 0) > 0 && ready ? 1 : 0;
}

using namespace std::chrono_literals;
using testing_support::ProbeModule;
using testing_support::SourceModule;
using testing_support::waitUntil;

// One integer input, one integer output: passes what arrives on, plus one.
class Relay : public JAddObj {
public:
    Relay() {
        inputCount = 1;
        outputCount = 1;
    }
    const char* className() const override { return "Relay"; }
    JObject* clone() const override { return new Relay(*this); }
    void engine(int, JLinkObj& link) override {
        link.access(JIntegerData(value));
        ++value;
        broadcast(0);
    }
    void access(int, JLinkObj&, const JDataType& data) override {
        wrappedVariable<JIntegerData>(data) = value;
    }
    int value = 0;
};

std::string messageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (JException* e) {
        std::string text = e->getMessage().str();
        delete e;
        return text;
    }
    return "(nothing thrown)";
}

class PatchTest : public testing::Test {
protected:
    JPatch patch;
    SourceModule* source = static_cast<SourceModule*>(patch.addModule(
        "src",
        std::make_unique<SourceModule>(std::vector<int>{JIntegerData::id, JRealData::id, JStringData::id})));
    ProbeModule* probe = static_cast<ProbeModule*>(patch.addModule(
        "probe",
        std::make_unique<ProbeModule>(std::vector<int>{JIntegerData::id, JRealData::id, JStringData::id})));
};

TEST_F(PatchTest, LinksJoinOnlyEqualTypesAndSayWhyNot) {
    struct Case {
        int output, input;
        const char* expected;  // empty when the link is made
    } cases[] = {
        {0, 0, ""},
        {1, 1, ""},
        {2, 2, ""},
        {0, 2, "cannot link src.out0 (integer) to probe.in2 (string): the types differ"},
        {2, 1, "cannot link src.out2 (string) to probe.in1 (real): the types differ"},
        {1, 0, "cannot link src.out1 (real) to probe.in0 (integer): the types differ"},
        {3, 0, "cannot link: module src has no output 3 (it has 3)"},
        {0, -1, "cannot link: module probe has no input -1 (it has 3)"},
        {0, 0, "cannot link src.out0 to probe.in0: they are linked already"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.output << " -> " << c.input);
        std::string message = messageOf([&] { patch.connect(source, c.output, probe, c.input); });
        if (*c.expected) {
            EXPECT_EQ(message, c.expected);
        } else {
            EXPECT_EQ(message, "(nothing thrown)");
        }
    }
    EXPECT_EQ(patch.links().size(), 3u);
    ProbeModule outside({JIntegerData::id});
    EXPECT_EQ(messageOf([&] { patch.connect(source, 0, &outside, 0); }),
              "cannot link: the receiving module is not in this patch");
}

TEST_F(PatchTest, InputSetFollowsLinking) {
    EXPECT_EQ(probe->inputSet(0).size(), 0);
    JLinkObj* link = patch.connect(source, 0, probe, 0);
    ASSERT_EQ(probe->inputSet(0).size(), 1);
    EXPECT_EQ(probe->inputSet(0).at(0), link);
    EXPECT_EQ(probe->inputSet(1).size(), 0);
    EXPECT_EQ(probe->inputSet(99).size(), 0);
    EXPECT_EQ(probe->inputSet(-1).size(), 0);
    patch.disconnect(link);
    EXPECT_EQ(probe->inputSet(0).size(), 0);
}

TEST_F(PatchTest, BroadcastDeliversDepthFirstAtOnceWithTheNewValue) {
    // src.out0 feeds relay a (whose output feeds probe.in0) and, linked second, probe.in0 too.
    auto* relay = static_cast<Relay*>(patch.addModule("relay", std::make_unique<Relay>()));
    patch.connect(source, 0, relay, 0);
    patch.connect(relay, 0, probe, 0);
    patch.connect(source, 0, probe, 0);
    patch.connect(source, 2, probe, 2);

    source->set(0, 41);
    source->set(2, std::string("fresh"));
    source->broadcast(0);
    source->broadcast(2);
    // The relay's announcement is delivered inside the first one, before the second link.
    EXPECT_EQ(probe->arrivalTexts(), (std::vector<std::string>{"0=42", "0=41", "2=fresh"}));
    for (const auto& a : probe->arrivals()) {
        EXPECT_EQ(a.thread, std::this_thread::get_id());
    }

    probe->clear();
    source->broadcast(3);  // not declared
    source->broadcast(-1);
    relay->broadcast(1);
    EXPECT_TRUE(probe->arrivals().empty());
    EXPECT_EQ(patch.deliverPending(), 0);
}

TEST_F(PatchTest, LoopsOfLinksEndInsteadOfOverflowing) {
    testing_support::DebugCapture debug;
    auto* relay = static_cast<Relay*>(patch.addModule("relay", std::make_unique<Relay>()));
    patch.connect(relay, 0, relay, 0);
    relay->broadcast(0);
    EXPECT_GT(relay->value, 10);
    EXPECT_FALSE(debug.lines().empty());
}

// A host thread busy while another thread announces outputs, one of them twice: every
// announcement is delivered on the host's thread, in order.
TEST_F(PatchTest, OtherThreadsAreDeliveredOnTheHostThreadInOrder) {
    for (int n = 0; n < 3; ++n) {
        patch.connect(source, n, probe, n);
    }
    int repaints = 0;
    std::thread::id repaintThread;
    patch.setRepaintListener([&](JModuleObj& m) {
        EXPECT_EQ(&m, source);
        repaintThread = std::this_thread::get_id();
        ++repaints;
    });
    std::thread worker([&] {
        source->set(0, 7);
        source->set(1, 0.5);
        source->set(2, "t");
        for (int n : {2, 0, 1, 0}) {
            source->broadcast(n);
        }
        source->repaint();
        source->repaint();  // the one waiting draws it
    });
    worker.join();
    EXPECT_TRUE(probe->arrivals().empty());  // nothing runs off the host's thread

    const int wake = patch.wakeDescriptor();
    EXPECT_EQ(readyNow(wake), 1);
    EXPECT_TRUE(patch.waitForPending(0ms));
    EXPECT_EQ(patch.deliverPending(), 4 + 1);
    EXPECT_EQ(readyNow(wake), 0);
    EXPECT_FALSE(patch.waitForPending(1ms));

    EXPECT_EQ(probe->arrivalTexts(), (std::vector<std::string>{"2=t", "0=7", "1=0.5", "0=7"}));
    for (const auto& a : probe->arrivals()) {
        EXPECT_EQ(a.thread, std::this_thread::get_id());
    }
    EXPECT_EQ(repaints, 1);
    EXPECT_EQ(repaintThread, std::this_thread::get_id());
}

// A module thread that changes each output twice before the host's thread delivers: each
// delivery's fetches, the linked module's and the announce listener's, get the value of that
// announcement, not the output's last one; a fetch after the delivery gets the last one.
TEST_F(PatchTest, AModuleThreadsAnnouncementCarriesTheValueItAnnounced) {
    for (int n = 0; n < 3; ++n) {
        patch.connect(source, n, probe, n);
    }
    std::vector<int> heard;
    patch.setAnnounceListener([&](JModuleObj& module, int output) {
        int value = -1;
        if (output == 0) {
            JLinkObj(&module, output, nullptr, -1).access(JIntegerData(value));
            heard.push_back(value);
        }
    });
    std::thread worker([&] {
        for (int round = 1; round <= 2; ++round) {
            source->set(0, round);
            source->set(1, round + 0.5);
            source->set(2, std::string(static_cast<std::size_t>(round) * 20, static_cast<char>('a' + round)));
            for (int n = 0; n < 3; ++n) {
                source->broadcast(n);
            }
        }
    });
    worker.join();
    EXPECT_EQ(patch.deliverPending(), 6);
    EXPECT_EQ(probe->arrivalTexts(), (std::vector<std::string>{"0=1", "1=1.5", "2=" + std::string(20, 'b'),
                                                               "0=2", "1=2.5", "2=" + std::string(40, 'c')}));
    EXPECT_EQ(heard, (std::vector<int>{1, 2}));
    int now = 0;
    JLinkObj(source, 0, nullptr, -1).access(JIntegerData(now));
    EXPECT_EQ(now, 2);
}

// An announcement made on the host's thread while a module thread's announcement of the same
// output is delivered is delivered inside it, with the value as it is then; the rest of the
// outer delivery keeps the value it carried.
TEST_F(PatchTest, AHostThreadAnnouncementInsideADeliveryGetsTheLiveValue) {
    auto* twin = static_cast<ProbeModule*>(
        patch.addModule("twin", std::make_unique<ProbeModule>(std::vector<int>{JIntegerData::id})));
    patch.connect(source, 0, probe, 0);
    patch.connect(source, 0, twin, 0);
    bool first = true;
    probe->onArrival = [&](const ProbeModule::Arrival&) {
        if (first) {
            first = false;
            source->send(0, 99);  // on the host's thread: delivered at once, depth first
        }
    };
    std::thread worker([&] { source->send(0, 1); });
    worker.join();
    EXPECT_EQ(patch.deliverPending(), 1);
    EXPECT_EQ(probe->arrivalTexts(), (std::vector<std::string>{"0=1", "0=99"}));
    EXPECT_EQ(twin->arrivalTexts(), (std::vector<std::string>{"0=99", "0=1"}));
}

// A thread that announces faster than the host's thread delivers waits while the queue is
// full: nothing is merged or lost, and the queue never holds more than its bound.
TEST_F(PatchTest, AFullQueueMakesTheAnnouncerWaitAndLosesNothing) {
    patch.connect(source, 0, probe, 0);
    constexpr int kTotal = 3 * static_cast<int>(JPatch::kMaxQueuedAnnouncements);
    std::atomic<int> announced{0};
    std::thread worker([&] {
        for (int i = 0; i < kTotal; ++i) {
            source->broadcast(0);
            ++announced;
        }
    });
    // The host's thread is busy: the worker stops at the bound, and waits there.
    EXPECT_TRUE(waitUntil([&] { return patch.threadsWaitingForRoom() == 1; }, 10s));
    EXPECT_EQ(announced, static_cast<int>(JPatch::kMaxQueuedAnnouncements));

    int delivered = 0;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (delivered < kTotal && std::chrono::steady_clock::now() < deadline) {
        patch.waitForPending(100ms);
        delivered += patch.deliverPending();
    }
    worker.join();
    EXPECT_EQ(delivered, kTotal);
    EXPECT_EQ(probe->arrivals().size(), static_cast<std::size_t>(kTotal));
}

// One string input: records the length and first character of each string that arrives,
// not the strings, which are long.
class LengthProbe : public JAddObj {
public:
    LengthProbe() { inputCount = 1; }
    const char* className() const override { return "LengthProbe"; }
    JObject* clone() const override { return new LengthProbe(*this); }
    int inputType(int) override { return JStringData::id; }
    void engine(int, JLinkObj& link) override {
        JString text;
        link.access(JStringData(text));
        arrived.emplace_back(text.str().size(), text.str().empty() ? '\0' : text.str()[0]);
    }
    std::vector<std::pair<std::size_t, char>> arrived;
};

// Long strings fill the queue by their characters before its entries: the announcing thread
// waits while the next one would take the queue past its byte bound, and nothing is lost. A
// string longer than the whole bound goes alone.
TEST_F(PatchTest, LongStringsMakeTheAnnouncerWaitByTheirBytes) {
    struct Case {
        std::size_t length;
        int fitting;  // how many are queued before the announcer waits
    } cases[] = {{JPatch::kMaxQueuedBytes / 4 + 1, 3}, {JPatch::kMaxQueuedBytes + 1, 1}};
    constexpr int kSent = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        auto* lengths =
            static_cast<LengthProbe*>(patch.addModule("lengths", std::make_unique<LengthProbe>()));
        patch.connect(source, 2, lengths, 0);
        std::atomic<int> announced{0};
        std::thread worker([&] {
            for (int i = 0; i < kSent; ++i) {
                source->set(2, std::string(c.length, static_cast<char>('a' + i)));
                source->broadcast(2);
                ++announced;
            }
            source->set(2, std::string());  // the last string is not kept beside the queue's
        });
        EXPECT_TRUE(waitUntil([&] { return patch.threadsWaitingForRoom() == 1; }, 10s));
        EXPECT_EQ(announced, c.fitting);

        int delivered = 0;
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (delivered < kSent && std::chrono::steady_clock::now() < deadline) {
            patch.waitForPending(100ms);
            delivered += patch.deliverPending();
        }
        worker.join();
        ASSERT_EQ(lengths->arrived.size(), static_cast<std::size_t>(kSent));
        for (int i = 0; i < kSent; ++i) {
            EXPECT_EQ(lengths->arrived[static_cast<std::size_t>(i)],
                      std::make_pair(c.length, static_cast<char>('a' + i)));
        }
        patch.removeModule(lengths);
    }
}

// Announces one more than the queue holds from a thread of its own, which its destructor
// joins, as a module with a server thread does.
class FloodingSource : public SourceModule {
public:
    FloodingSource() : SourceModule({JIntegerData::id}) {}
    ~FloodingSource() override { flood.join(); }
    void start() {
        flood = std::thread([this] {
            for (std::size_t i = 0; i <= JPatch::kMaxQueuedAnnouncements; ++i) {
                broadcast(0);  // the last one waits for room
            }
            done = true;
        });
    }
    std::thread flood;
    std::atomic<bool> done{false};
};

// Releasing a module's announcements ends its thread's wait at once, so that the host's thread
// can wait for that thread (a server being stopped); removing the module does the same.
TEST_F(PatchTest, AReleaseOrARemovalEndsAWaitForRoom) {
    testing_support::DebugCapture debug;
    for (const bool removal : {false, true}) {
        SCOPED_TRACE(removal ? "removal" : "release");
        auto* flooding =
            static_cast<FloodingSource*>(patch.addModule("flooding", std::make_unique<FloodingSource>()));
        patch.connect(flooding, 0, probe, 0);
        flooding->start();
        // However busy the machine: the last announcement waits for room before anything is done.
        ASSERT_TRUE(waitUntil([&] { return patch.threadsWaitingForRoom() == 1; }, 10s));
        EXPECT_FALSE(flooding->done.load());
        if (removal) {
            patch.removeModule(flooding);  // its destructor joins the waiting thread
        } else {
            flooding->releaseAnnouncements();
            EXPECT_TRUE(waitUntil([&] { return flooding->done.load(); }, 5s));
            flooding->resumeAnnouncements();
            patch.removeModule(flooding);
        }
        EXPECT_EQ(patch.deliverPending(), 0);  // the removed module's queued work went with it
    }
    const std::vector<std::string> lines = debug.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "broadcast of output 0 of a SourceModule dropped: the module is stopping"),
              2);
}

// The announce listener hears every announcement, linked or not, on the host's thread and
// before the linked engines; a removed module's queued ones it does not hear.
TEST_F(PatchTest, AnnounceListenerHearsEachAnnouncementBeforeTheEngines) {
    patch.connect(source, 0, probe, 0);
    std::vector<std::string> log;
    patch.setAnnounceListener([&](JModuleObj& module, int output) {
        EXPECT_TRUE(patch.onHostThread());
        log.push_back(patch.nameOf(&module) + "." + std::to_string(output));
    });
    probe->onArrival = [&](const ProbeModule::Arrival& a) { log.push_back("in" + std::to_string(a.input)); };
    source->broadcast(0);
    source->broadcast(2);  // no link
    source->broadcast(3);  // no such output
    std::thread other([&] { source->broadcast(1); });
    other.join();
    EXPECT_EQ(log, (std::vector<std::string>{"src.0", "in0", "src.2"}));
    EXPECT_EQ(patch.deliverPending(), 1);
    EXPECT_EQ(log.back(), "src.1");

    std::thread late([&] { source->broadcast(0); });
    late.join();
    patch.removeModule(source);
    log.clear();
    patch.deliverPending();
    EXPECT_TRUE(log.empty());
}

// An output announced again while its announcement is being delivered waits anew: the value it
// changed to after the receiver fetched it is not lost.
TEST_F(PatchTest, AnAnnouncementDuringItsDeliveryIsQueuedAgain) {
    patch.connect(source, 0, probe, 0);
    source->set(0, 1);
    bool again = true;
    probe->onArrival = [&](const ProbeModule::Arrival&) {
        if (!again) {
            return;
        }
        again = false;
        std::thread late([&] {
            source->set(0, 2);
            source->broadcast(0);
        });
        late.join();
    };
    std::thread first([&] { source->broadcast(0); });
    first.join();
    EXPECT_EQ(patch.deliverPending(), 1);  // the second waits for the next round
    EXPECT_EQ(patch.deliverPending(), 1);
    EXPECT_EQ(probe->arrivalTexts(), (std::vector<std::string>{"0=1", "0=2"}));
}

// Repaints from other threads gather: one per module is queued, due within a frame; an
// announcement after it makes it due at once and it is still delivered first.
TEST_F(PatchTest, RepaintsFromOtherThreadsGatherAndKeepTheirPlace) {
    patch.connect(source, 0, probe, 0);
    std::vector<std::string> log;
    patch.setRepaintListener([&](JModuleObj&) { log.push_back("repaint"); });
    probe->onArrival = [&](const ProbeModule::Arrival&) { log.push_back("value"); };

    std::thread many([&] {
        for (int i = 0; i < 100; ++i) {
            source->repaint();
        }
    });
    many.join();
    EXPECT_TRUE(patch.waitForPending(5s));
    EXPECT_EQ(patch.deliverPending(), 1);
    EXPECT_EQ(log, std::vector<std::string>{"repaint"});

    log.clear();
    std::thread mixed([&] {
        source->repaint();
        source->broadcast(0);
        source->repaint();  // the one already queued covers it
    });
    mixed.join();
    const int wake = patch.wakeDescriptor();
    EXPECT_EQ(readyNow(wake), 1);  // due at once: an announcement is queued
    EXPECT_EQ(patch.deliverPending(), 2);
    EXPECT_EQ(log, (std::vector<std::string>{"repaint", "value"}));
    EXPECT_EQ(readyNow(wake), 0);
}

TEST_F(PatchTest, WaitingWakesWhenAnotherThreadAnnounces) {
    patch.connect(source, 0, probe, 0);
    source->set(0, 5);
    std::thread worker([&] {
        std::this_thread::sleep_for(20ms);
        source->broadcast(0);
    });
    EXPECT_TRUE(waitUntil([&] { return !probe->arrivals().empty(); }, 5s, &patch));
    worker.join();
    EXPECT_EQ(probe->arrivals().at(0).value, "5");
}

// Announces from a thread of its own while its destructor stops that thread, as a module
// with a server thread does.
class ThreadedSource : public SourceModule {
public:
    explicit ThreadedSource(std::atomic<int>& destroyed_)
        : SourceModule({JIntegerData::id}), destroyed(destroyed_) {}
    ~ThreadedSource() override {
        std::thread last([this] {
            broadcast(0);
            repaint();
        });
        last.join();
        ++destroyed;
    }
    std::atomic<int>& destroyed;
};

TEST_F(PatchTest, RemovingAModulePurgesItsQueuedWork) {
    std::atomic<int> destroyed{0};
    auto* doomed = patch.addModule("doomed", std::make_unique<ThreadedSource>(destroyed));
    patch.connect(doomed, 0, probe, 0);
    patch.connect(source, 0, probe, 0);
    int repaints = 0;
    patch.setRepaintListener([&](JModuleObj&) { ++repaints; });

    std::thread worker([&] {
        doomed->broadcast(0);
        source->broadcast(0);
        doomed->repaint();
        doomed->broadcast(0);
    });
    worker.join();
    patch.removeModule(doomed);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(patch.find("doomed"), nullptr);
    EXPECT_EQ(patch.links().size(), 1u);

    EXPECT_EQ(patch.deliverPending(), 1);  // only the other module's announcement
    EXPECT_EQ(probe->arrivals().size(), 1u);
    EXPECT_EQ(repaints, 0);
    const int wake = patch.wakeDescriptor();
    EXPECT_EQ(readyNow(wake), 0);
}

TEST_F(PatchTest, ModulesNeedAUniqueNameAndAKnownClass) {
    EXPECT_EQ(messageOf([&] { patch.addModule("src", std::make_unique<SourceModule>(std::vector<int>{})); }),
              "cannot add module \"src\": the name is taken");
    EXPECT_EQ(messageOf([&] { patch.create("x", "NoSuchClass"); }),
              "cannot create module \"x\": unknown class NoSuchClass");
    EXPECT_EQ(patch.nameOf(probe), "probe");
    EXPECT_EQ(JPatch::inputIndex(*probe, "in2"), 2);
    EXPECT_EQ(JPatch::outputIndex(*source, "nope"), -1);
}

// Finding, linking and removing a module costs the same in a patch of any size: a million
// modules in a chain are added, found, linked and half of them removed within the test's
// time-out (in a patch that searched its modules one by one this took hours).
TEST(PatchScaleTest, AMillionModulesAreFoundLinkedAndRemovedByName) {
    constexpr int kModules = 1000000;
    auto patch = std::make_unique<JPatch>();
    std::vector<JModuleObj*> added;
    added.reserve(kModules);
    for (int i = 0; i < kModules; ++i) {
        const std::string name = "m" + std::to_string(i);
        ASSERT_EQ(patch->find(name), nullptr);
        added.push_back(patch->addModule(name, std::make_unique<Relay>()));
        if (i > 0) {
            patch->connect(added[i - 1], 0, added[i], 0);
        }
    }
    for (int i = 0; i < kModules; i += 1000) {
        ASSERT_EQ(patch->find("m" + std::to_string(i)), added[i]);
        ASSERT_EQ(patch->nameOf(added[i]), "m" + std::to_string(i));
    }
    for (int i = 1; i < kModules; i += 2) {
        patch->removeModule(added[i]);
    }
    EXPECT_EQ(patch->find("m1"), nullptr);
    EXPECT_EQ(patch->find("m2"), added[2]);
    EXPECT_EQ(patch->modules().size(), static_cast<std::size_t>(kModules / 2));
    EXPECT_EQ(patch->modules()[1], added[2]);
    EXPECT_TRUE(patch->links().empty());  // every link had a removed module at one end
    EXPECT_EQ(added[2]->inputSet(0).size(), 0);
    // The name of a removed module is free again.
    EXPECT_NE(patch->addModule("m1", std::make_unique<Relay>()), nullptr);
    patch.reset();
}

}  // namespace
