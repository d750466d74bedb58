// The page render of a worst-case template against a baseline that only formats the same
// values with std::to_chars and copies the same text; a ten-item set request; a page reply.
// After the run the render's cost is printed as a ratio of the baseline's (goal: at most 1.5).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "JPatch.h"
#include "XServer2.h"

namespace {

// The fastest repetition: what the code costs when nothing else on the machine gets in the way.
double fastest(const std::vector<double>& times) {
    return *std::min_element(times.begin(), times.end());
}

constexpr int kReferences = 100;
constexpr int kLiteralPerReference = 15;  // with the values below the page is 1999 characters

// 100 references, the kinds in turn, each after 15 characters of literal text; values of 4
// (integer), 9 (real) and 2 (string) characters.
struct Workload {
    std::string templateText;
    std::vector<std::string> literals;  // before each reference, then the tail
    int ints[kReferences];
    double reals[kReferences];
    std::string strings[kReferences];

    Workload() {
        for (int k = 0; k < kReferences; ++k) {
            std::string literal(kLiteralPerReference, ' ');
            literal.replace(0, 13, "<td class=v0>");
            literal[11] = static_cast<char>('0' + k % 10);
            literals.push_back(literal);
            templateText.append(literal).append(1, '$').append(1, "irs"[k % 3]);
            templateText.append(std::to_string(k));
            ints[k] = 1000 + k;
            reals[k] = k + 0.5;
            strings[k] = {'s', static_cast<char>('0' + k % 10)};
        }
        literals.push_back("");
    }

    void load(XServer2& module) const {
        for (int k = 0; k < kReferences; ++k) {
            module.outInts[k] = ints[k];
            module.outReals[k] = reals[k];
            module.outStrings[k] = JString(strings[k]);
        }
        module.templateText = JString(templateText);
        module.compileTemplate();
    }
};

const Workload& workload() {
    static const Workload w;
    return w;
}

void BM_RenderWorstCase(benchmark::State& state) {
    auto module = std::make_unique<XServer2>();
    workload().load(*module);
    for (auto _ : state) {
        module->renderTemplate();
        benchmark::DoNotOptimize(module->pageBuffer.data());
    }
    state.counters["page"] = static_cast<double>(module->page().size());
}
BENCHMARK(BM_RenderWorstCase)->ComputeStatistics("min", fastest);

// The least a render has to do: the same values formatted with to_chars and the same text
// copied, straight into one page, with no limits.
void BM_RenderBaseline(benchmark::State& state) {
    const Workload& w = workload();
    char page[4096];
    for (auto _ : state) {
        char* at = page;
        for (int k = 0; k < kReferences; ++k) {
            const std::string& literal = w.literals[static_cast<size_t>(k)];
            std::memcpy(at, literal.data(), literal.size());
            at += literal.size();
            switch (k % 3) {
                case 0:
                    at = std::to_chars(at, page + sizeof page, w.ints[k]).ptr;
                    break;
                case 1:
                    at = std::to_chars(at, page + sizeof page, w.reals[k],
                                       std::chars_format::fixed, 6).ptr;
                    break;
                default:
                    std::memcpy(at, w.strings[k].data(), w.strings[k].size());
                    at += w.strings[k].size();
                    break;
            }
        }
        *at = '\0';
        benchmark::DoNotOptimize(page);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RenderBaseline)->ComputeStatistics("min", fastest);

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

void BM_PageReply(benchmark::State& state) {
    auto module = std::make_unique<XServer2>();
    workload().load(*module);
    module->disableBrowserCaching = true;
    module->requestedURL = JString("/h");
    for (auto _ : state) {
        module->buildReply();
        benchmark::DoNotOptimize(module->replyText.data());
    }
    state.counters["bytes"] = static_cast<double>(module->replyText.size());
}
BENCHMARK(BM_PageReply)->ComputeStatistics("min", fastest);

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
    auto render = reporter.times.find("BM_RenderWorstCase");
    auto baseline = reporter.times.find("BM_RenderBaseline");
    if (render != reporter.times.end() && baseline != reporter.times.end() &&
        baseline->second > 0) {
        std::printf("render / baseline: %.2f (goal: at most 1.5)\n",
                    render->second / baseline->second);
    }
    benchmark::Shutdown();
    return 0;
}
