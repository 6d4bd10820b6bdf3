#pragma once
// A console reporter that also prints, for every pair of benchmarks named BM_X_Wrapper and
// BM_X_Bare, the ratio of their real times per iteration.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench {

// Keeps each run's real time per iteration, and prints wrapper / bare for every pair.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatios() const {
    std::printf("\n%-40s %s\n", "wrapper / bare", "ratio");
    for (const auto& [name, time] : times_) {
      const size_t at = name.find("_Wrapper");
      if (at == std::string::npos) continue;
      std::string bare = name;
      bare.replace(at, 8, "_Bare");
      auto it = times_.find(bare);
      if (it != times_.end() && it->second > 0) std::printf("%-40s %.2f\n", name.c_str(), time / it->second);
    }
  }

 private:
  std::map<std::string, double> times_;
};

// Runs the benchmarks the command line asks for, then prints the ratios.
inline int runWithRatios(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
