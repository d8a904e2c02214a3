// The shared benchmark buffers and baseline, and the main program of every
// benchmark: many short repetitions of each benchmark in random order (so a
// slow spell of the machine does not fall on one benchmark alone), medians
// reported, and at the end every median as a multiple of BM_Memcpy's.
#include "bench/common/bench_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace lumi::bench {

namespace {
constexpr std::size_t kPlacement = std::size_t{2} << 20;
}

FrameBuffer::FrameBuffer(std::size_t bytes, std::uint8_t fill) {
  size_ = (bytes + kPlacement - 1) / kPlacement * kPlacement;
  data_ = static_cast<std::uint8_t*>(std::aligned_alloc(kPlacement, size_));
  if (!data_) {
    std::fprintf(stderr, "benchmark: out of memory\n");
    std::exit(1);
  }
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  madvise(data_, size_, MADV_HUGEPAGE);
#endif
  std::memset(data_, fill, size_);
}

FrameBuffer::~FrameBuffer() { std::free(data_); }

void BM_Memcpy(benchmark::State& state) {
  FrameBuffer source(kFrameBytes, 7), destination(kFrameBytes);
  for (auto _ : state) {
    std::memcpy(destination.bytes(), source.bytes(), kFrameBytes);
    benchmark::DoNotOptimize(destination.bytes());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFrameBytes);
}
BENCHMARK(BM_Memcpy);

namespace {

// The most a scaled conversion may cost per output pixel, against the
// unscaled conversion writing a surface of the same size.
constexpr double kScaledBudget = 1.5;

// Prints as the console does and keeps every median for the closing table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& reports) override {
    ConsoleReporter::ReportRuns(reports);
    for (const Run& run : reports) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" && !run.error_occurred)
        medians_.emplace_back(run.run_name.str(), run.GetAdjustedRealTime() * unitNs(run.time_unit));
    }
  }

  void printRatios() const {
    double baseline = 0;
    for (const auto& [name, ns] : medians_)
      if (name == "BM_Memcpy") baseline = ns;
    // The scaled table has its own baselines: it shows even when a filter
    // leaves BM_Memcpy out.
    if (baseline > 0) {
      std::printf("\nMedian real time as a multiple of BM_Memcpy's (%.0f ns):\n", baseline);
      auto sorted = medians_;
      std::sort(sorted.begin(), sorted.end());
      for (const auto& [name, ns] : sorted)
        std::printf("  %-40s %6.2f x\n", name.c_str(), ns / baseline);
    }
    printScaledRatios();
  }

  // BM_ConvertScaled/<converter>/x<N> converts into N x N times as many
  // pixels as BM_Convert/<converter>: its time per output pixel as a
  // multiple of the unscaled conversion writing a surface of the same size
  // (BM_ConvertTiled/<converter>/x<N>), the figure held to at most 1.5 x,
  // and, for information, of the unscaled conversion in the cache
  // (BM_Convert), which a scaled surface cannot match: it is larger than the
  // caches closest to the processor, so writing it costs more whatever
  // writes it.
  void printScaledRatios() const {
    bool header = false;
    auto median = [this](const std::string& name) {
      for (const auto& [other, ns] : medians_)
        if (other == name) return ns;
      return 0.0;
    };
    for (const auto& [name, ns] : medians_) {
      const std::string prefix = "BM_ConvertScaled/";
      const std::size_t cut = name.rfind("/x");
      if (name.compare(0, prefix.size(), prefix) != 0 || cut == std::string::npos) continue;
      const std::string converter = name.substr(prefix.size(), cut - prefix.size());
      const int scale = std::atoi(name.c_str() + cut + 2);
      const double unscaled = median("BM_Convert/" + converter);
      const double tiled = median("BM_ConvertTiled/" + converter + name.substr(cut));
      if (unscaled <= 0 || tiled <= 0 || scale <= 0) continue;
      if (!header) {
        std::printf(
            "\nScaled conversion per output pixel as a multiple of the unscaled one's.\n"
            "The comparison that counts is the first column, against BM_ConvertTiled (the\n"
            "unscaled conversion writing a surface of the scaled size), at most %.1f x. The\n"
            "second, against BM_Convert in the cache, is for information only: a surface of\n"
            "the scaled size does not fit in the caches closest to the processor.\n"
            "  %-40s %14s %14s\n",
            kScaledBudget, "", "same size", "in the cache");
        header = true;
      }
      const double sameSize = ns / tiled;
      std::printf("  %-40s %12.2f x %12.2f x%s\n", name.c_str(), sameSize,
                  ns / (unscaled * scale * scale), sameSize > kScaledBudget ? "  over" : "");
    }
  }

 private:
  static double unitNs(benchmark::TimeUnit unit) {
    switch (unit) {
      case benchmark::kSecond: return 1e9;
      case benchmark::kMillisecond: return 1e6;
      case benchmark::kMicrosecond: return 1e3;
      default: return 1;
    }
  }
  std::vector<std::pair<std::string, double>> medians_;
};

}  // namespace
}  // namespace lumi::bench

int main(int argc, char** argv) {
  // Defaults first: flags given on the command line come later and win.
  std::vector<char*> args{argv[0]};
  // Many short repetitions, interleaved at random: a slow spell of the
  // machine lasting seconds touches every benchmark alike.
  std::string defaults[] = {"--benchmark_repetitions=45", "--benchmark_min_time=0.05",
                            "--benchmark_enable_random_interleaving=true",
                            "--benchmark_report_aggregates_only=true"};
  for (std::string& flag : defaults) args.push_back(flag.data());
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  lumi::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios();
  benchmark::Shutdown();
  return 0;
}
