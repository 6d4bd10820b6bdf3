#pragma once
// A wrapper's call beside the bare library's call doing the same work, in instructions as
// valgrind's callgrind counts them (SelfRun.h: each side a counted part of this program, run in a
// process of its own), printed beside the two sides' CPU ratio from the same run and judged
// against the pair's goal. Instructions do not change with the load of the machine as CPU time
// does; without valgrind (installed by hand, no build dependency) a pair is not counted, and
// judged by its CPU ratio.
//
// Each pair is a benchmark of its own ("Instructions/<name>", one iteration, its time the real
// time the counting took), so --benchmark_filter chooses it as any other.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/ProgramRunner.h"
#include "bench/RatioReporter.h"
#include "bench/SelfRun.h"

namespace bench {

struct InstructionPair {
  std::string name;             // the benchmark's name after "Instructions/"
  std::string label;            // printed
  std::string wrapperPart;      // the counted parts (countedPart)
  std::string barePart;
  std::string wrapperBenchmark;  // the CPU twins, as reported (arguments included)
  std::string bareBenchmark;
  double goal = 0;  // the ratio must stay at or below it
  int calls = 100;  // counted calls of each side
};

class InstructionPairs {
 public:
  // Registers each pair's counting as a benchmark.
  explicit InstructionPairs(std::vector<InstructionPair> pairs) : pairs_(std::move(pairs)) {
    for (const InstructionPair& pair : pairs_) {
      benchmark::RegisterBenchmark(("Instructions/" + pair.name).c_str(),
                                   [this, pair](benchmark::State& state) { count(state, pair); })
          ->Iterations(1)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
    }
  }
  InstructionPairs(const InstructionPairs&) = delete;
  InstructionPairs& operator=(const InstructionPairs&) = delete;

  // Each pair: the instructions of a call of each side, their ratio beside the goal, and the CPU
  // ratio of the twins; a pair not counted says why, and is judged by its CPU ratio.
  void print(const RatioReporter& reporter) const {
    std::printf("\n%-46s %9s %9s %8s %9s %-4s %9s\n", "instructions per call (callgrind)", "wrapper", "bare", "ratio",
                "goal", "", "CPU ratio");
    for (const InstructionPair& pair : pairs_) {
      const double cpuWrapper = reporter.cpuSeconds(pair.wrapperBenchmark);
      const double cpuBare = reporter.cpuSeconds(pair.bareBenchmark);
      const bool cpuMeasured = cpuWrapper > 0 && cpuBare > 0;
      const double cpuRatio = cpuMeasured ? cpuWrapper / cpuBare : 0;
      char cpu[16] = "-", goal[16];
      if (cpuMeasured) std::snprintf(cpu, sizeof cpu, "%.2f", cpuRatio);
      std::snprintf(goal, sizeof goal, "<= %.2f", pair.goal);
      const auto counted = counted_.find(pair.name);
      if (counted == counted_.end() || counted->second.wrapper <= 0 || counted->second.bare <= 0) {
        const std::string why = counted == counted_.end() ? "not run" : counted->second.notCounted;
        // Judged by the CPU ratio alone, when it was measured.
        const char* verdict = cpuMeasured ? (cpuRatio <= pair.goal ? "ok" : "OVER") : "";
        std::printf("%-46s %9s %9s %8s %9s %-4s %9s  (instructions not counted: %s)\n", pair.label.c_str(), "-", "-",
                    "-", goal, verdict, cpu, why.c_str());
        continue;
      }
      const Counted& c = counted->second;
      const double ratio = c.wrapper / c.bare;
      std::printf("%-46s %8.1fk %8.1fk %8.3f %9s %-4s %9s\n", pair.label.c_str(), c.wrapper / 1e3, c.bare / 1e3, ratio,
                  goal, ratio <= pair.goal ? "ok" : "OVER", cpu);
    }
  }

 private:
  struct Counted {
    double wrapper = 0, bare = 0;
    std::string notCounted;  // why, when a side was not counted
  };

  void count(benchmark::State& state, const InstructionPair& pair) {
    Counted& counted = counted_[pair.name];
    counted = Counted{};
    const std::string valgrind = valgrindProgram();
    if (valgrind.empty()) {
      counted.notCounted = "valgrind is not installed";
      state.SkipWithError("valgrind is not installed (apt-get install -y valgrind): instructions not counted");
      return;
    }
    for (auto _ : state) {
      const auto start = std::chrono::steady_clock::now();
      std::string why;
      std::optional<double> wrapper = countInstructionsPerCall(valgrind, pair.wrapperPart, pair.calls, &why);
      std::optional<double> bare;
      if (wrapper) bare = countInstructionsPerCall(valgrind, pair.barePart, pair.calls, &why);
      state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      if (!wrapper.has_value() || !bare.has_value()) {
        counted.notCounted = why;
        state.SkipWithError(why.c_str());
        return;
      }
      counted.wrapper = wrapper.value();
      counted.bare = bare.value();
      state.counters["wrapper_instructions"] = counted.wrapper;
      state.counters["bare_instructions"] = counted.bare;
      state.counters["ratio"] = counted.wrapper / counted.bare;
    }
  }

  std::vector<InstructionPair> pairs_;
  std::map<std::string, Counted> counted_;
};

}  // namespace bench
