#pragma once
// A console reporter that also prints, at the end, the ratio of benchmark pairs measured in the
// same run: every pair named BM_X_Wrapper and BM_X_Bare (real time per iteration), and the pairs
// a program names itself, each with the goal it is held to. On a loaded machine the CPU time of a
// benchmark that runs on one thread varies less than its real time; a pair can be compared by it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace bench {

// One ratio to print: numerator / denominator, by benchmark name (as reported, arguments
// included). A goal of 0 prints the ratio alone.
struct Ratio {
  std::string numerator;
  std::string denominator;
  double goal = 0;           // the ratio must stay at or below it
  bool cpuTime = false;      // CPU time (the benchmarks measure it) instead of real time
  std::string what;          // printed beside it
};

// Keeps each run's times per iteration, and prints the ratios. A run that ended with an error is
// not measured: it is kept as failed, and the program that ran it ends with a non-zero status
// (`allRan`).
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  explicit RatioReporter(std::vector<Ratio> named = {}) : named_(std::move(named)) {}

  // Each benchmark's time per iteration; with repetitions, the median of them.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const std::string name = run.run_name.str();
      if (run.error_occurred) {
        failed_.push_back(name + ": " + run.error_message);
        continue;
      }
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Aggregate && !median) continue;
      if (!median && medians_.count(name)) continue;
      if (median) medians_.insert(name);
      real_[name] = run.GetAdjustedRealTime();
      cpu_[name] = run.GetAdjustedCPUTime();
      unitSeconds_[name] = 1.0 / benchmark::GetTimeUnitMultiplier(run.time_unit);
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // A benchmark's time per iteration in seconds (as reported: with repetitions, the median); 0
  // when it did not run.
  double cpuSeconds(const std::string& name) const { return seconds(cpu_, name); }
  // True when no run ended with an error.
  bool allRan() const { return failed_.empty(); }
  // The runs that ended with an error, each with why, under FAILED; nothing when none did.
  void PrintFailures() const {
    if (failed_.empty()) return;
    std::printf("\nFAILED, not measured:\n");
    for (const std::string& f : failed_) std::printf("  %s\n", f.c_str());
  }
  double realSeconds(const std::string& name) const { return seconds(real_, name); }

  void PrintRatios() const {
    std::printf("\n%-52s %8s %8s\n", "ratio", "measured", "goal");
    for (const auto& [name, time] : real_) {
      const size_t at = name.find("_Wrapper");
      if (at == std::string::npos) continue;
      std::string bare = name;
      bare.replace(at, 8, "_Bare");
      auto it = real_.find(bare);
      bool named = false;
      for (const Ratio& r : named_) named = named || (r.numerator == name && r.denominator == bare);
      if (!named && it != real_.end() && it->second > 0) std::printf("%-52s %8.2f\n", name.c_str(), time / it->second);
    }
    for (const Ratio& r : named_) {
      const auto& times = r.cpuTime ? cpu_ : real_;
      auto top = times.find(r.numerator), bottom = times.find(r.denominator);
      const std::string label = r.what.empty() ? r.numerator + " / " + r.denominator : r.what;
      if (top == times.end() || bottom == times.end() || bottom->second <= 0) {
        std::printf("%-52s %8s\n", label.c_str(), "not run");
        continue;
      }
      const double ratio = top->second / bottom->second;
      if (r.goal > 0) {
        std::printf("%-52s %8.2f %7s%.2f %s\n", label.c_str(), ratio, "<= ", r.goal, ratio <= r.goal ? "ok" : "OVER");
      } else {
        std::printf("%-52s %8.2f\n", label.c_str(), ratio);
      }
    }
  }

 private:
  double seconds(const std::map<std::string, double>& times, const std::string& name) const {
    auto it = times.find(name);
    return it == times.end() ? 0 : it->second * unitSeconds_.at(name);
  }

  std::vector<Ratio> named_;
  std::map<std::string, double> unitSeconds_;  // what one unit of a reported time is
  std::map<std::string, double> real_;
  std::map<std::string, double> cpu_;
  std::set<std::string> medians_;
  std::vector<std::string> failed_;  // "name: why" of each run that ended with an error
};

// Runs the benchmarks the command line asks for, then prints the ratios.
inline int runWithRatios(int argc, char** argv, std::vector<Ratio> named = {}) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter(std::move(named));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  reporter.PrintFailures();
  benchmark::Shutdown();
  return reporter.allRan() ? 0 : 1;
}

}  // namespace bench
