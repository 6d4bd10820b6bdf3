// A log of one long line, in a sandbox of its own: one form body of 64 MiB in one field, which
// `sandbox requests` reads as one line of as many pieces as the connection brings, its first look
// and a later one, the program's CPU and this process's counted, and the resident size the first
// look adds to this process.
#include "bench/RequestLogBench.h"

namespace requestlog {
namespace {

// The long line's body: one field, 64 MiB in all.
constexpr std::size_t kLongBody = 64u << 20;
const Script kLongStart{"long start", "quit\n", ""};
const Script kLongRequests{"long requests", "sandbox requests portal /long\nquit\n", "ok: 1 request to portal /long\n"};

// The resident size the first look at the long line added to this process (KiB; -1 unknown).
long longLineFirstLookKiB = -1;

void BM_RequestLogLongLine(benchmark::State& state) {
  sandbox::OperatorSandbox services;
  sandbox::ControlServer control{services};
  testsupport::applyClientSettings(services);
  bench::setProgramSettings(control.baseURL());
  {
    httplib::Client client("127.0.0.1", services.server().port());
    client.set_write_timeout(60, 0);
    client.set_read_timeout(60, 0);
    std::string body = "content=";
    body.append(kLongBody - body.size(), 'a');
    const auto res = client.Post("/long", body, "application/x-www-form-urlencoded");
    if (!res) {
      failure() = "the long body was not answered";
      state.SkipWithError(failure().c_str());
      return;
    }
  }
  std::size_t round = 0;
  for (auto _ : state) {
    double cpu = 0;
    for (std::size_t k = 0; k < 2; ++k) {
      if ((round + k) % 2 == 0) {
        if (!runScript(state, kLongStart, kLongStart.name, cpu)) return;
        continue;
      }
      services.server().forgetKeptLooks();
      const bool measure = static_cast<bool>(std::ofstream("/proc/self/clear_refs") << "5");
      const long before = statusKiB("VmRSS:");
      if (!runScript(state, kLongRequests, firstOf(kLongRequests.name), cpu)) return;
      if (measure) longLineFirstLookKiB = std::max(longLineFirstLookKiB, statusKiB("VmHWM:") - before);
      if (!runScript(state, kLongRequests, kLongRequests.name, cpu)) return;
    }
    state.SetIterationTime(cpu);
    ++round;
  }
}
BENCHMARK(BM_RequestLogLongLine)
    ->Name("RequestLog/long-line")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

std::string longLineGoalText(bool first) {
  return std::string("requests, ") + (first ? "first look" : "later looks") +
         ": one logged line of 64 MiB (both processes' CPU, s)";
}
constexpr const char* kLongLineProgramGoal = "requests, later looks: one logged line of 64 MiB read (the program's CPU, s)";

}  // namespace

void printLongLine() {
  auto& kept = costs();
  if (!failure().empty()) {
    for (const bool first : {true, false}) printFailedGoal(longLineGoalText(first), 1);
    printFailedGoal(kLongLineProgramGoal, 0.5);
    return;
  }
  const auto& longStart = kept[kLongStart.name];
  if (longStart.empty()) return;
  printCostHead();
  printCostRow(kLongStart.name);
  printCostRow(firstOf(kLongRequests.name));
  printCostRow(kLongRequests.name);
  std::printf("\n%-72s %8s %8s\n", kGoalHead, "measured", "limit");
  for (const bool first : {true, false}) {
    const auto& runs = kept[first ? firstOf(kLongRequests.name) : kLongRequests.name];
    if (!runs.empty()) printGoal(longLineGoalText(first), medianOf(runs, totalOf) - medianOf(longStart, totalOf), 1);
  }
  const auto& later = kept[kLongRequests.name];
  if (!later.empty())
    printGoal(kLongLineProgramGoal, medianOf(later, programOf) - medianOf(longStart, programOf), 0.5);
  if (longLineFirstLookKiB >= 0)
    std::printf("the long line's first look added %.0f MiB to the sandbox's resident size at its peak\n",
                static_cast<double>(longLineFirstLookKiB) / 1024);
}

}  // namespace requestlog
