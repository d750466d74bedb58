// The renders of the 1 MiB pages timed in this process, round by round, with the limit timed
// in the same rounds.
#include "RenderCost.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "PeerServers.h"
#include "XServer2.h"

namespace server_bench {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kPageBytes = std::size_t{1} << 20;
constexpr int kIterations = 100;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Microseconds per call of work, over kIterations calls.
double timed(const std::function<void(int)>& work) {
    const auto began = Clock::now();
    for (int i = 0; i < kIterations; ++i) {
        work(i);
    }
    return std::chrono::duration<double, std::micro>(Clock::now() - began).count() / kIterations;
}

std::unique_ptr<XServer2> pageModule(PageShape shape) {
    auto module = std::make_unique<XServer2>();
    module->setTemplate(JString(sizedTemplate(kPageBytes, shape)));
    return module;
}

// Integer 0 set to value and the page brought up to date, as a set request and the next page
// request do.
void change(XServer2& module, int value) {
    std::lock_guard<JCriticalSection> guard(module.tableLock);
    module.outInts[0] = value;
    module.valueChanged(JValueKind::integer, 0);
    module.refreshPage();
}

}  // namespace

RenderCosts measureRenderCosts(int rounds) {
    auto cycling = pageModule(PageShape::cycling);
    auto every = pageModule(PageShape::every);
    const std::size_t references = every->variableTypes.size();
    const std::string page(every->page());
    std::vector<char> copy(kPageBytes + 64);
    std::vector<char> numbers(references * 16);

    std::vector<double> limit, cyclingChange, everyChange, everyLength, whole;
    for (int round = 0; round < rounds; ++round) {
        limit.push_back(timed([&](int i) {
            std::memcpy(copy.data(), page.data(), page.size());
            char* at = numbers.data();
            for (std::size_t r = 0; r < references; ++r) {
                at = std::to_chars(at, at + 16, 1 + (i + static_cast<int>(r)) % 9).ptr;
            }
            const char* volatile end = at;
            static_cast<void>(end);
        }));
        cyclingChange.push_back(timed([&](int i) { change(*cycling, 1 + i % 9); }));
        everyChange.push_back(timed([&](int i) { change(*every, 1 + i % 9); }));
        everyLength.push_back(timed([&](int i) { change(*every, i % 2 == 0 ? 10 : 9); }));
        whole.push_back(timed([&](int) {
            std::lock_guard<JCriticalSection> guard(every->tableLock);
            every->pageChanged();  // as a new template: the references grouped again, then the page
            every->refreshPage();
        }));
    }
    return {median(limit), median(cyclingChange), median(everyChange), median(everyLength), median(whole)};
}

}  // namespace server_bench
