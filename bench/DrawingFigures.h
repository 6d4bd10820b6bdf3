#pragma once
// A drawing's two figures, each beside its own goal:
//
//   first   the first draw after a start, as a snapshot right after the start pays it: a part of
//           the program run in a fresh process (SelfRun.h), which sets up its screen, then draws
//           once; the CPU time of the draw (the whole process's) and the resident memory it adds,
//           the median of the runs. It decodes the pictures the screen shows and touches its
//           drawing buffers for the first time: it is measured and accounted for
//           (docs/building.md), with no ratio to hold it to.
//   steady  a draw after warm-up draws (the benchmark BM_X_Wrapper) beside writing the same
//           pixels to PNG once (BM_X_Bare), by CPU time: at most half of it.
//
// A figure that was not measured says so and is judged nothing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/RatioReporter.h"
#include "bench/SelfRun.h"

namespace bench {

// The first draws measured by one benchmark.
struct FirstDraws {
  std::vector<FreshCost> runs;
  std::string failed;  // why not, when they were not measured
};

// A benchmark's body: each iteration runs part `part` (one that prints with printFreshCost) in a
// fresh process; the iteration's time is the CPU time of its draw (use UseManualTime).
inline void measureFirstDraws(benchmark::State& state, const std::string& part, FirstDraws& into) {
  into = FirstDraws{};
  for (auto _ : state) {
    std::string failed;
    const auto cost = freshCost(part, &failed);
    if (!cost) {
      into.failed = "the part " + part + " failed" + (failed.empty() ? std::string() : ": " + failed.substr(0, 200));
      state.SkipWithError(into.failed.c_str());
      return;
    }
    state.SetIterationTime(cost->cpuSeconds);
    into.runs.push_back(*cost);
  }
  double resident = 0;
  for (const FreshCost& run : into.runs) resident = std::max(resident, run.residentKiB);
  state.counters["resident_added_MiB"] = resident / 1024;
}

namespace detail {

template <class Field>
double medianOf(const std::vector<FreshCost>& runs, Field field) {
  std::vector<double> values;
  for (const FreshCost& run : runs) values.push_back(run.*field);
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace detail

inline void printDrawingHeading() { std::printf("\n%-60s %8s %8s\n", "drawing", "measured", "goal"); }

inline void printDrawingNote() {
  std::printf("(a first draw after the start decodes the pictures the screen shows and touches its drawing buffers\n"
              " for the first time: measured, with no goal; docs/building.md accounts for it)\n");
}

// The first draw's figures and the steady draw's ratio to one PNG write (the benchmarks
// `steady` and `png`, by CPU time) beside its goal.
inline void printFirstAndSteady(const RatioReporter& reporter, const std::string& label, const FirstDraws& first,
                                const std::string& steady, const std::string& png, double goal) {
  if (!first.runs.empty()) {
    std::printf("%-60s %8.1f %8s\n", (label + ", first after the start: CPU (ms)").c_str(),
                detail::medianOf(first.runs, &FreshCost::cpuSeconds) * 1000, "-");
    std::printf("%-60s %8.1f %8s\n", (label + ", first after the start: memory added (MiB)").c_str(),
                detail::medianOf(first.runs, &FreshCost::residentKiB) / 1024, "-");
  } else {
    std::printf("%-60s %8s %8s  (%s)\n", (label + ", first after the start").c_str(), "not run", "-",
                first.failed.empty() ? "not run" : first.failed.c_str());
  }
  const double draw = reporter.cpuSeconds(steady), write = reporter.cpuSeconds(png);
  const std::string ratio = label + ", steady / one PNG write (CPU)";
  if (draw > 0 && write > 0) {
    std::printf("%-60s %8.2f %7s%.2f %s\n", ratio.c_str(), draw / write, "<= ", goal, draw / write <= goal ? "ok" : "OVER");
  } else {
    std::printf("%-60s %8s %7s%.2f\n", ratio.c_str(), "not run", "<= ", goal);
  }
}

}  // namespace bench
