// The looks' CPU at a long run's log: the sandbox of this process holds the 100,000 keep-alives,
// and each round runs the program on the four scripts (a run that only starts, then each look on
// a log no look has read and once more), the order turning from round to round so that a load on
// the machine that comes and goes weighs on them alike.
#include "bench/RequestLogBench.h"

namespace requestlog {
namespace {

void BM_RequestLog(benchmark::State& state) {
  LoggedSandbox logged(state);
  if (!logged.filled) return;
  std::size_t round = 0;
  for (auto _ : state) {
    double cpu = 0;
    for (std::size_t k = 0; k < scripts().size(); ++k) {
      const Script& script = scripts()[(round + k) % scripts().size()];
      if (std::string(script.name) == "start") {
        if (!runScript(state, script, script.name, cpu)) return;
        continue;
      }
      // A log no look has read, then the same log again.
      logged.services.secureServer().forgetKeptLooks();
      if (!runScript(state, script, firstOf(script.name), cpu) || !runScript(state, script, script.name, cpu)) return;
    }
    state.SetIterationTime(cpu);
    ++round;
  }
}
BENCHMARK(BM_RequestLog)->Name("RequestLog/rounds")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// A look's goal in CPU seconds, both processes, less a run that only starts: 1 s, but a first
// `expect-request`, which reads the one field it names of each body.
double looksGoal(const std::string& script, bool first) { return script == "expect" && first ? 0.25 : 1; }

std::string looksGoalText(const std::string& script, bool first) {
  return script + ", " + (first ? "first look" : "later looks") + ": 100,000 logged requests answered and printed (s)";
}

}  // namespace

bool printLooks() {
  auto& kept = costs();
  if (!failure().empty()) {
    std::printf("\n%-72s %8s %8s\n", kGoalHead, "measured", "limit");
    for (const Script& s : scripts()) {
      if (std::string(s.name) == "start") continue;
      for (const bool first : {true, false}) printFailedGoal(looksGoalText(s.name, first), looksGoal(s.name, first));
    }
    printFailedGoal("requests: the program's peak above a run that only starts (MiB)", 20);
    return false;
  }
  if (kept["start"].empty()) return true;  // not run
  printCostHead();
  for (const Script& s : scripts()) {
    if (std::string(s.name) != "start") printCostRow(firstOf(s.name));
    printCostRow(s.name);
  }
  std::printf("\n%-72s %8s %8s\n", kGoalHead, "measured", "limit");
  const double start = medianOf(kept["start"], totalOf);
  for (const Script& s : scripts()) {
    if (std::string(s.name) == "start") continue;
    for (const bool first : {true, false}) {
      const auto& runs = kept[first ? firstOf(s.name) : s.name];
      if (!runs.empty()) printGoal(looksGoalText(s.name, first), medianOf(runs, totalOf) - start, looksGoal(s.name, first));
    }
  }
  const auto& requestRuns = kept["requests"];
  if (!requestRuns.empty()) {
    const double added = (medianOf(requestRuns, peakOf) - medianOf(kept["start"], peakOf)) / 1024;
    printGoal("requests: the program's peak above a run that only starts (MiB)", added, 20);
  }
  return true;
}

}  // namespace requestlog
