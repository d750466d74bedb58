// The page render against a baseline that only formats the same values with std::to_chars and
// copies the same text, for the worst case of the old fixed buffers (100 references in 1999
// characters) and for a 64 KiB template with 1000 references; a ten-item set request; a page
// reply, with the page as it was and after a change. After the run each render's cost is printed as a ratio
// of its baseline's (goal: at most 1.5).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../../tests/support/SettingsForTests.h"
#include "JPatch.h"
#include "XServer2.h"

namespace {

// The fastest repetition: what the code costs when nothing else on the machine gets in the way.
double fastest(const std::vector<double>& times) { return *std::min_element(times.begin(), times.end()); }

// A template of references to the values 0 .. 99, the kinds in turn, each after the same
// length of literal text, and a tail of literal text that brings the template to its length;
// values of 4 (integer), 9 (real) and 2 (string) characters.
struct Workload {
    static constexpr int kValues = XServer2::kValueCount;

    std::string templateText;
    std::vector<std::string> literals;  // before each reference, then the tail
    int ints[kValues];
    double reals[kValues];
    std::string strings[kValues];

    Workload(int references, int literalPerReference, size_t templateLength) {
        for (int k = 0; k < kValues; ++k) {
            ints[k] = 1000 + k;
            reals[k] = k + 0.5;
            strings[k] = {'s', static_cast<char>('0' + k % 10)};
        }
        for (int k = 0; k < references; ++k) {
            std::string literal(static_cast<size_t>(literalPerReference), ' ');
            literal.replace(0, 13, "<td class=v0>");
            literal[11] = static_cast<char>('0' + k % 10);
            literals.push_back(literal);
            templateText.append(literal).append(1, '$').append(1, "irs"[k % 3]);
            templateText.append(std::to_string(k % kValues));
        }
        literals.emplace_back(templateLength - std::min(templateLength, templateText.size()), '.');
        templateText += literals.back();
    }

    void load(XServer2& module) const {
        for (int k = 0; k < kValues; ++k) {
            module.outInts[k] = ints[k];
            module.outReals[k] = reals[k];
            module.outStrings[k] = JString(strings[k]);
        }
        module.templateText = JString(templateText);
        module.compileTemplate();
    }

    // The least a render has to do: the same values formatted with to_chars and the same text
    // copied, straight into one page, with no limits and no checks of room.
    char* renderBaseline(char* at, char* end) const {
        for (size_t k = 0; k + 1 < literals.size(); ++k) {
            const std::string& literal = literals[k];
            std::memcpy(at, literal.data(), literal.size());
            at += literal.size();
            const size_t value = k % kValues;
            switch (k % 3) {
                case 0:
                    at = std::to_chars(at, end, ints[value]).ptr;
                    break;
                case 1:
                    at = std::to_chars(at, end, reals[value], std::chars_format::fixed, 6).ptr;
                    break;
                default:
                    std::memcpy(at, strings[value].data(), strings[value].size());
                    at += strings[value].size();
                    break;
            }
        }
        std::memcpy(at, literals.back().data(), literals.back().size());
        at += literals.back().size();
        *at = '\0';
        return at;
    }
};

// The worst case of the fixed buffers the page once had: 100 references, 15 characters of
// literal text before each, a page of about 2000 characters.
const Workload& worstCase() {
    static const Workload w(100, 15, 0);
    return w;
}

// A real page: 64 KiB of template with 1000 references.
const Workload& largePage() {
    static const Workload w(1000, 61, std::size_t{64} * 1024);
    return w;
}

void renderBench(benchmark::State& state, const Workload& w) {
    auto module = std::make_unique<XServer2>();
    w.load(*module);
    for (auto _ : state) {
        module->renderTemplate();
        benchmark::DoNotOptimize(module->page().data());
        benchmark::ClobberMemory();
    }
    state.counters["template"] = static_cast<double>(w.templateText.size());
    state.counters["page"] = static_cast<double>(module->page().size());
}

void baselineBench(benchmark::State& state, const Workload& w) {
    std::vector<char> page(w.templateText.size() * 4 + 4096);
    for (auto _ : state) {
        benchmark::DoNotOptimize(w.renderBaseline(page.data(), page.data() + page.size()));
        benchmark::DoNotOptimize(page.data());
        benchmark::ClobberMemory();
    }
}

void BM_RenderWorstCase(benchmark::State& state) { renderBench(state, worstCase()); }
BENCHMARK(BM_RenderWorstCase)->ComputeStatistics("min", fastest);
void BM_RenderBaseline(benchmark::State& state) { baselineBench(state, worstCase()); }
BENCHMARK(BM_RenderBaseline)->ComputeStatistics("min", fastest);
void BM_Render64KiB(benchmark::State& state) { renderBench(state, largePage()); }
BENCHMARK(BM_Render64KiB)->ComputeStatistics("min", fastest);
void BM_Render64KiBBaseline(benchmark::State& state) { baselineBench(state, largePage()); }
BENCHMARK(BM_Render64KiBBaseline)->ComputeStatistics("min", fastest);

void BM_SetRequestTenItems(benchmark::State& state) {
    JPatch patch;
    auto* module = static_cast<XServer2*>(patch.addModule("server", std::make_unique<XServer2>()));
    module->requestedURL =
        JString("/set?i0=1&r1=2.5&s2=abc&i3=-42&r4=1e3&s5=hello&i6=7&r7=-0.25&s8=x%20y&i9=99999");
    for (auto _ : state) {
        module->buildReply();
        benchmark::DoNotOptimize(module->replyText.data());
    }
}
BENCHMARK(BM_SetRequestTenItems)->ComputeStatistics("min", fastest);

// A page reply, the page as it was (the reply's head made, the page lent) or rendered anew
// after a change.
void pageReplyBench(benchmark::State& state, bool changed) {
    auto module = std::make_unique<XServer2>();
    worstCase().load(*module);
    SettingsForTests::set(module->disableBrowserCaching, true);
    module->requestedURL = JString("/h");
    for (auto _ : state) {
        if (changed) {
            module->pageChanged();
        }
        module->buildReply();
        benchmark::DoNotOptimize(module->replyText.data());
        benchmark::DoNotOptimize(module->replyBody.data());
    }
    state.counters["bytes"] = static_cast<double>(module->replyText.size() + module->replyBody.size());
}
void BM_PageReply(benchmark::State& state) { pageReplyBench(state, false); }
BENCHMARK(BM_PageReply)->ComputeStatistics("min", fastest);
void BM_PageReplyAfterChange(benchmark::State& state) { pageReplyBench(state, true); }
BENCHMARK(BM_PageReplyAfterChange)->ComputeStatistics("min", fastest);

// Keeps each benchmark's real time per iteration for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // With repetitions the fastest is kept, otherwise the one run.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration) {
                times.emplace(run.run_name.str(), run.GetAdjustedRealTime());
            } else if (run.aggregate_name == "min") {
                times[run.run_name.str()] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

// Unless told otherwise, each benchmark runs 15 times in random order with the others and the
// fastest repetitions are compared, so that other work on the machine does not tip the ratio.
int main(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    static char repetitions[] = "--benchmark_repetitions=15";
    static char interleaving[] = "--benchmark_enable_random_interleaving=true";
    static char minTime[] = "--benchmark_min_time=0.05";
    static char aggregates[] = "--benchmark_report_aggregates_only=true";
    if (argc == 1) {
        args.insert(args.end(), {repetitions, interleaving, minTime, aggregates});
    }
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const std::pair<const char*, const char*> ratios[] = {
        {"BM_RenderWorstCase", "BM_RenderBaseline"},
        {"BM_Render64KiB", "BM_Render64KiBBaseline"},
    };
    for (const auto& [name, baselineName] : ratios) {
        auto render = reporter.times.find(name);
        auto baseline = reporter.times.find(baselineName);
        if (render != reporter.times.end() && baseline != reporter.times.end() && baseline->second > 0) {
            std::printf("%s / %s: %.2f (goal: at most 1.5)\n", name, baselineName,
                        render->second / baseline->second);
        }
    }
    benchmark::Shutdown();
    return 0;
}
