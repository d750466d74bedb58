// What XServer2 allocates: nothing for a page once its buffers have grown, and a copy that
// fails on any one of its allocations leaves both modules whole and their locks free. The test
// program links the replaced operator new that counts, and fails on demand, the allocations of
// the thread that asks for it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <new>
#include <string>
#include <thread>

#include "ReplacedAllocator.h"
#include "SettingsForTests.h"
#include "TestSupport.h"
#include "XServer2.h"

namespace {

using testing_support::allocation::Counted;

// A page of about 50 KB with 1000 references of every kind, to values of every length:
// integers, reals up to 1e300, strings up to 300 characters.
void fillLarge(XServer2& module) {
    for (int i = 0; i < XServer2::kValueCount; ++i) {
        module.outInts[i] = -1000000 * i;
        module.outReals[i] = i % 10 == 0 ? 1e300 : i + 0.25;
        module.outStrings[i] =
            JString(std::string(static_cast<size_t>(3 * i), static_cast<char>('a' + i % 26)));
        module.inStrings[i] = JString("input string number " + std::to_string(i));
    }
    std::string text;
    for (int k = 0; k < 1000; ++k) {
        text += "<td class=\"cell\">$" + std::string(1, "irs"[k % 3]) + std::to_string(k % 100) + "</td>";
    }
    module.templateText = JString(text);
    module.compileTemplate();
}

TEST(XServer2Allocation, PagesAllocateNothingOnceTheirBuffersHaveGrown) {
    XServer2 module;
    fillLarge(module);
    module.requestedURL = JString("/h");
    for (bool noCache : {false, true}) {
        SCOPED_TRACE(noCache ? "no-cache block" : "plain page");
        SettingsForTests::set(module.disableBrowserCaching, noCache);
        // Grows the page, the reply, and the second page buffer, which a render writes into
        // while the first one is lent to the reply.
        module.buildReply();
        module.renderTemplate();
        ASSERT_GT(module.page().size(), 50000u);
        const size_t replySize = module.replyText.size();
        {
            Counted allocations;
            module.buildReply();
            module.renderTemplate();
            module.buildReply();
            EXPECT_EQ(allocations.count(), 0);
        }
        EXPECT_EQ(module.replyText.size(), replySize);

        // Shorter values, then the long ones again: the room stays.
        module.outStrings[5] = JString("short");
        module.pageChanged();
        module.buildReply();
        module.outStrings[5] = JString(std::string(15, 'f'));
        module.pageChanged();
        Counted allocations;
        module.buildReply();
        EXPECT_EQ(allocations.count(), 0);
    }
}

// True when another thread can take lock. A free lock is taken at once, but a new thread may
// take seconds to run on a busy machine (under Wine, whose one server process starts every
// thread): the bound is for a lock left held, which keeps that thread waiting; the test has
// failed by then and leaves the lock's module, and the thread, alive for it. The thread is
// joined, never detached: under Wine a detached thread that has just started can be lost.
bool lockIsFree(JCriticalSection& lock) {
    auto taken = std::make_shared<std::promise<void>>();
    std::future<void> done = taken->get_future();
    auto* taker = new std::thread([&lock, taken] {
        lock.lock();
        lock.unlock();
        taken->set_value();
    });
    if (done.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        return false;  // taker is left waiting, and to the end of the process
    }
    taker->join();
    delete taker;
    return true;
}

// Every allocation of a clone, and of an assignment, is failed in turn until one goes through.
TEST(XServer2Allocation, CopyFailingOnAnyAllocationLeavesBothModulesWhole) {
    testing_support::DebugCapture quiet;
    auto source = std::make_unique<XServer2>();
    fillLarge(*source);
    source->renderTemplate();
    const std::string sourcePage(source->page());

    bool cloned = false;
    bool assigned = false;
    long failing = 1;
    for (; !(cloned && assigned) && failing < 100000; ++failing) {
        SCOPED_TRACE("allocation " + std::to_string(failing) + " fails");
        auto target = std::make_unique<XServer2>();
        target->outInts[0] = 77;
        target->templateText = JString("target $i0");
        target->compileTemplate();
        target->renderTemplate();

        std::unique_ptr<JObject> clone;
        {
            Counted allocations(failing);
            clone.reset(source->clone());
        }
        cloned = clone != nullptr;
        try {
            Counted allocations(failing);
            *target = *source;
            assigned = true;
        } catch (const std::bad_alloc&) {
            assigned = false;
        }

        if (!lockIsFree(source->tableLock) || !lockIsFree(target->tableLock)) {
            static_cast<void>(source.release());  // left to leak: their destructors would wait on it
            static_cast<void>(target.release());
            FAIL() << "a table lock is left held";
        }
        source->renderTemplate();
        EXPECT_EQ(source->page(), sourcePage);
        target->renderTemplate();
        EXPECT_EQ(target->page(), assigned ? sourcePage : "target 77");
        EXPECT_EQ(target->templateText.str(), assigned ? source->templateText.str() : "target $i0");
        if (cloned) {
            auto& copy = static_cast<XServer2&>(*clone);
            copy.renderTemplate();
            EXPECT_EQ(copy.page(), sourcePage);
        }
    }
    EXPECT_TRUE(cloned && assigned);
    EXPECT_GT(failing, 150) << "the copy made fewer allocations than its strings need";
}

}  // namespace
