// What XServer2 allocates: nothing for a page once its buffers have grown, and a copy that
// fails on any one of its allocations leaves both modules whole and their locks free. This
// test program replaces operator new so that it counts, and fails on demand, the allocations
// of the thread that asks for it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <new>
#include <string>
#include <thread>

#include "TestSupport.h"
#include "XServer2.h"

namespace {
thread_local bool counting = false;
thread_local long counted = 0;  // allocations of this thread while counting
thread_local long failAt = 0;   // the counted allocation that throws, 0 for none

void* allocate(std::size_t size) {
    if (counting && ++counted == failAt) throw std::bad_alloc();
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
// The nothrow forms too (clone uses one), so that every new pairs with the deletes below.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
// What a nothrow new calls when the constructor it ran throws.
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

// Counts the allocations of this thread while it lives; fails the one numbered failing.
class Counted {
public:
    explicit Counted(long failing = 0) {
        counted = 0;
        failAt = failing;
        counting = true;
    }
    ~Counted() { counting = false; }
    long count() const { return counted; }
};

// A page of about 50 KB with 1000 references of every kind, to values of every length:
// integers, reals up to 1e300, strings up to 300 characters.
void fillLarge(XServer2& module) {
    for (int i = 0; i < XServer2::kValueCount; ++i) {
        module.outInts[i] = -1000000 * i;
        module.outReals[i] = i % 10 == 0 ? 1e300 : i + 0.25;
        module.outStrings[i] = JString(std::string(static_cast<size_t>(3 * i), 'a' + i % 26));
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
        module.disableBrowserCaching = noCache;
        module.buildReply();  // grows the page and the reply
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
        module.buildReply();
        module.outStrings[5] = JString(std::string(15, 'f'));
        Counted allocations;
        module.buildReply();
        EXPECT_EQ(allocations.count(), 0);
    }
}

// True when another thread can take lock within a few seconds. A lock left held keeps that
// thread waiting; the test has failed by then and leaves the lock's module alive for it.
bool lockIsFree(JCriticalSection& lock) {
    auto taken = std::make_shared<std::promise<void>>();
    std::future<void> done = taken->get_future();
    std::thread([&lock, taken] {
        lock.lock();
        lock.unlock();
        taken->set_value();
    }).detach();
    return done.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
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
            source.release();
            target.release();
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
