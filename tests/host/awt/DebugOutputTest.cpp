// The debug output and the drawing handle: one call is one whole line at the sink, from any
// number of threads at once; a replaced sink comes back; a handle draws on its surface only.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "JComponent.h"
#include "JGraphics.h"
#include "TestSupport.h"

namespace {

using testing_support::DebugCapture;
using testing_support::RecordingSurface;

TEST(DebugOutput, EachCallIsOneWholeLineWhateverTheThreads) {
    constexpr int kThreads = 4;
    constexpr int kLines = 200;
    DebugCapture capture;
    std::vector<std::thread> writers;
    writers.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([t] {
            for (int n = 0; n < kLines; ++n) {
                JComponent::debug(
                    JString(("thread " + std::to_string(t) + " line " + std::to_string(n)).c_str()));
            }
        });
    }
    for (std::thread& writer : writers) {
        writer.join();
    }
    const std::vector<std::string> lines = capture.lines();
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines));
    // Each thread's lines arrive whole and in its own order.
    std::vector<int> next(kThreads, 0);
    for (const std::string& line : lines) {
        int thread = -1, number = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "thread %d line %d", &thread, &number), 2) << line;
        ASSERT_TRUE(thread >= 0 && thread < kThreads) << line;
        EXPECT_EQ(number, next[thread]++) << line;
    }
}

TEST(DebugOutput, AReplacedSinkComesBackAndAnEmptyOneDropsLines) {
    std::vector<std::string> outer;
    JComponent::Sink before =
        JComponent::setDebugSink([&](const JString& line) { outer.push_back(line.str()); });
    JComponent::Sink mine = JComponent::setDebugSink(JComponent::Sink());
    JComponent::debug(JString("dropped"));
    JComponent::setDebugSink(std::move(mine));
    JComponent::debug(JString("kept"));
    JComponent::setDebugSink(std::move(before));
    EXPECT_EQ(outer, std::vector<std::string>{"kept"});
}

TEST(Graphics, AHandleDrawsOnItsSurfaceAndADefaultOneNowhere) {
    auto surface = std::make_shared<RecordingSurface>();
    JGraphics handle(surface);
    JGraphics copy = handle;
    copy.setJColor(JColor::green);
    copy.fillRect(1, 2, 3, 4);
    ASSERT_EQ(surface->calls.size(), 2u);
    EXPECT_EQ(surface->calls[0].op, "setColor");
    EXPECT_EQ(surface->calls[0].color, JColor::green);
    EXPECT_EQ(surface->calls[1].op, "fillRect");
    EXPECT_EQ(surface->calls[1].box, JRect(1, 2, 3, 4));

    JGraphics nowhere;
    nowhere.fillRect(0, 0, 10, 10);  // no surface: nothing happens, nothing breaks
    EXPECT_EQ(nowhere.target(), nullptr);
}

}  // namespace
