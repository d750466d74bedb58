// The line reader's whole-file read of a 100 MB text file with CRLF line ends, against a
// plain fread of the same file in the same run, and its peak memory as a multiple of the
// file's size, measured in a fresh child process.
//
//   linereader_bench            runs the benchmarks and prints the ratios and the peak
//   linereader_bench --peak F   (the child) reads F once through the module, prints VmHWM
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "JLineTapObj.h"
#include "JPatch.h"
#include "SourceModule.h"
#include "TempFolder.h"

namespace {

constexpr std::size_t kFileSize = std::size_t{100} * 1000 * 1000;
constexpr double kMegabyte = 1e6;

std::string benchFile;  // set by main before the benchmarks run

// The generated file: varied line lengths, every line ended by CR LF.
void writeCrlfFile(const std::string& path) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::string block;
    std::size_t written = 0;
    unsigned line = 0;
    const char* words = "the quick brown fox jumps over the lazy dog while the patch keeps running ";
    while (written < kFileSize) {
        block.clear();
        while (block.size() < (1u << 20)) {
            block += "line ";
            block += std::to_string(line);
            block += ": ";
            block.append(words, 10 + (line * 37) % 60);
            block += "\r\n";
            ++line;
        }
        const std::size_t take = std::min(block.size(), kFileSize - written);
        std::fwrite(block.data(), 1, take, out);
        written += take;
    }
    std::fclose(out);
}

struct ReaderPatch {
    explicit ReaderPatch(const std::string& path) {
        // Sends enabled = 1 to the reader, as a linked module would.
        source = static_cast<testing_support::SourceModule*>(patch.addModule(
            "source", std::make_unique<testing_support::SourceModule>(std::vector<int>{JIntegerData::id})));
        source->set(0, 1);
        reader = static_cast<JLineTapObj*>(patch.addModule("reader", std::make_unique<JLineTapObj>()));
        reader->fileName = JString(path.c_str());
        patch.connect(source, 0, reader, JLineTapObj::kEnabledInput);
    }
    // Opens, reads whole, announces and closes: one enabled handling.
    std::size_t readWhole() {
        source->broadcast(0);
        return static_cast<std::size_t>(reader->text.length());
    }
    JPatch patch;
    testing_support::SourceModule* source = nullptr;
    JLineTapObj* reader = nullptr;
};

void PlainFread(benchmark::State& state) {
    std::size_t total = 0;
    for (auto _ : state) {
        std::FILE* in = std::fopen(benchFile.c_str(), "rb");
        std::unique_ptr<char[]> buffer(new char[kFileSize]);
        const std::size_t got = std::fread(buffer.get(), 1, kFileSize, in);
        std::fclose(in);
        benchmark::DoNotOptimize(buffer.get());
        total += got;
    }
    state.SetBytesProcessed(static_cast<int64_t>(total));
}

// The bare cost of reading: megabyte blocks into one reused buffer, nothing kept.
void PlainFreadBlocks(benchmark::State& state) {
    constexpr std::size_t kBlock = std::size_t{1} << 20;
    const std::unique_ptr<char[]> buffer(new char[kBlock]);
    std::size_t total = 0;
    for (auto _ : state) {
        std::FILE* in = std::fopen(benchFile.c_str(), "rb");
        for (std::size_t got; (got = std::fread(buffer.get(), 1, kBlock, in)) > 0;) {
            total += got;
        }
        std::fclose(in);
        benchmark::DoNotOptimize(buffer.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(total));
}

void WholeFileRead(benchmark::State& state) {
    ReaderPatch wired(benchFile);
    std::size_t total = 0;
    for (auto _ : state) {
        wired.readWhole();
        total += kFileSize;  // counted in file bytes, like the plain read
    }
    state.SetBytesProcessed(static_cast<int64_t>(total));
}

BENCHMARK(PlainFread)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(PlainFreadBlocks)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(WholeFileRead)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Keeps each benchmark's throughput for the ratio printed at the end.
class RateReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& reports) override {
        for (const Run& run : reports) {
            const auto found = run.counters.find("bytes_per_second");
            if (found != run.counters.end()) {
                rates[run.benchmark_name()] = found->second.value;
            }
        }
        ConsoleReporter::ReportRuns(reports);
    }
    std::map<std::string, double> rates;
};

long highWaterKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    return -1;
}

int peakChild(const std::string& path) {
    ReaderPatch wired(path);
    const long before = highWaterKilobytes();
    const std::size_t length = wired.readWhole();
    const long after = highWaterKilobytes();
    std::printf("%ld %ld %zu\n", before, after, length);
    return 0;
}

// The peak of one whole-file read in a fresh process: (before, after) in kilobytes.
bool measurePeak(const char* self, long& before, long& after, std::size_t& length) {
    const std::string command = std::string("'") + self + "' --peak '" + benchFile + "'";
    std::FILE* child = ::popen(command.c_str(), "r");
    if (child == nullptr) {
        return false;
    }
    const int fields = std::fscanf(child, "%ld %ld %zu", &before, &after, &length);
    return ::pclose(child) == 0 && fields == 3;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--peak") == 0) {
        return peakChild(argv[2]);
    }

    const testing_support::TempFolder folder("linereader-bench");
    benchFile = (folder.path() / "crlf-100MB.txt").string();
    writeCrlfFile(benchFile);

    benchmark::Initialize(&argc, argv);
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const double plain = reporter.rates["PlainFread/min_time:2.000/real_time"];
    const double blocks = reporter.rates["PlainFreadBlocks/min_time:2.000/real_time"];
    const double whole = reporter.rates["WholeFileRead/min_time:2.000/real_time"];
    if (plain > 0 && whole > 0 && blocks > 0) {
        std::printf(
            "\nwhole-file read %.0f MB/s; plain fread of the whole file into one buffer %.0f MB/s: "
            "ratio %.2f (goal >= 0.5)\n",
            whole / kMegabyte, plain / kMegabyte, whole / plain);
        std::printf(
            "against fread in megabyte blocks into one reused buffer (%.0f MB/s, nothing kept): "
            "ratio %.2f\n",
            blocks / kMegabyte, whole / blocks);
    }
    long before = 0, after = 0;
    std::size_t length = 0;
    if (measurePeak(argv[0], before, after, length)) {
        const double fileKilobytes = static_cast<double>(kFileSize) / 1024.0;
        std::printf(
            "peak memory of one whole-file read: %.2f x the file size in all "
            "(%.2f x above the process before the read; goal < 3); text %zu bytes\n",
            static_cast<double>(after) / fileKilobytes, static_cast<double>(after - before) / fileKilobytes,
            length);
    } else {
        std::printf("peak memory: the child process failed\n");
        return 1;
    }
    benchmark::Shutdown();
    return 0;
}
