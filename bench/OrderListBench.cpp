// The order list as a user meets it, with 10, 1,000 and 10,000 orders: the program velnoria run
// with a script, each run a process of its own, against the sandbox in this process. The script
// closes the first-run guide, signs in a user without membership, opens the store screen, scripts
// the pay service's answer of the order list with `sandbox reply` (N orders), taps 订单列表 and
// expects the first order on the screen. Each run's CPU time (user and system) and peak resident
// memory are the program's own: it is started through program_run (ProgramRun.cpp), as main_bench
// starts it. Each round runs the three sizes one after another (the order turning from round to
// round), so that a load on the machine that comes and goes weighs on them alike. The goals are
// printed last:
//   - 10,000 orders shown for less than 1 s of CPU more than 10 orders take;
//   - the program's peak with 10,000 orders under 60 MiB;
//   - the cost linear in the orders: the instructions each order adds to a run of 10 orders, as
//     callgrind counts them (OrderList/instructions: a run of each size under callgrind, as
//     main_bench counts its road), with 10,000 orders at most twice what they are with 1,000 (a
//     list that cost the square of its orders would add ten times as much for each). What 1,000
//     orders add in CPU, some tens of milliseconds, is near the spread of single runs on a loaded
//     machine, while the instructions do not change with the load; without valgrind (installed by
//     hand) the ratio is taken from the medians of the CPU times, and says so.
//
//   build/bench/list_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "bench/ProgramRunner.h"
#include "sandbox/ControlServer.h"
#include "sandbox/OperatorSandbox.h"
#include "tests/support/ClientSettings.h"


namespace {

constexpr const char* kFirstOrder = "订单号：ZJ00000000";

// The pay service's answer of the order list (JSONP) with `count` orders, every other one paid.
std::string orderListAnswer(int count) {
  std::string orders;
  orders.reserve(static_cast<std::size_t>(count) * 112);
  for (int i = 0; i < count; ++i) {
    char order[160];
    std::snprintf(order, sizeof order,
                  R"(%s{"zjpayid":"ZJ%08d","ordertime":"2026-01-15 %02d:%02d:%02d","paysucc":"%d","bizname":"超级会员","month":"12"})",
                  i == 0 ? "" : ",", i, i / 3600 % 24, i / 60 % 60, i % 60, i % 2);
    orders += order;
  }
  return R"(callback({"ret":0,"msg":"成功","data":[)" + orders + "]})";
}

std::string script(int orders) {
  return "swipe left\nswipe left\nswipe left\n"
         "user trial\n"
         "tap 立即试用\n"
         "wait 5\n"
         "tap 立即开通\n"
         "await 立即购买\n"
         "sandbox reply /phonepay/getOrder/ type=application/javascript " +
         orderListAnswer(orders) + "\n" +
         "tap 订单列表\n"
         "await " + kFirstOrder + "\n" +
         "expect " + kFirstOrder + "\n" +
         "quit\n";
}

// One run's cost.
struct Cost {
  double cpuSeconds = 0;
  double peakKiB = 0;
};

// Runs the program with the script in a fresh home through program_run; false when it could not
// run or its script failed (a failed expectation ends the program with status 1).
bool runProgram(const std::string& scriptText, Cost& cost, std::string& why) {
  std::string printed;
  const auto run = bench::runProgramScript(PROGRAM_RUN, VELNORIA_PROGRAM, scriptText, &printed);
  if (!run) {
    why = bench::failedRun("the program failed", printed);
    return false;
  }
  cost.cpuSeconds = run->cpuSeconds;
  cost.peakKiB = run->peakKiB;
  return true;
}

constexpr int kOrderCounts[] = {10, 1000, 10000};

// The runs of each size, for the goals.
std::map<int, std::vector<Cost>>& costs() {
  static std::map<int, std::vector<Cost>> kept;
  return kept;
}

// Why a run failed, with the program's last lines; empty while none did. A failed run's figures
// are printed as FAILED, never judged, and list_bench ends with status 1.
std::string& failure() {
  static std::string why;
  return why;
}

void BM_OrderList(benchmark::State& state) {
  sandbox::OperatorSandbox services;
  sandbox::ControlServer control{services};
  testsupport::applyClientSettings(services);
  bench::setProgramSettings(control.baseURL());
  std::map<int, std::string> texts;
  for (int orders : kOrderCounts) texts[orders] = script(orders);
  const std::size_t sizes = std::size(kOrderCounts);
  std::size_t round = 0;
  for (auto _ : state) {
    std::map<int, Cost> thisRound;  // this round's runs
    for (std::size_t k = 0; k < sizes; ++k) {
      const int orders = kOrderCounts[(round + k) % sizes];
      services.setState(sandbox::LineState{});
      Cost cost;
      std::string why;
      if (!runProgram(texts[orders], cost, why)) {
        failure() = std::to_string(orders) + " orders: " + why;
        state.SkipWithError(failure().c_str());
        return;
      }
      thisRound[orders] = cost;
      costs()[orders].push_back(cost);
    }
    double cpu = 0;
    for (const auto& [orders, cost] : thisRound) cpu += cost.cpuSeconds;
    state.SetIterationTime(cpu);
    ++round;
  }
  for (int orders : kOrderCounts) {
    double peak = 0;
    for (const Cost& c : costs()[orders]) peak = std::max(peak, c.peakKiB);
    state.counters["peak_rss_KiB_" + std::to_string(orders)] = peak;
  }
}
BENCHMARK(BM_OrderList)->Name("OrderList/rounds")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The instructions of a run of each size, as callgrind counts them (the program's whole process);
// why they were not counted, where they were not.
std::map<int, double>& instructions() {
  static std::map<int, double> kept;
  return kept;
}
std::string& instructionsNotCounted() {
  static std::string why;
  return why;
}

void BM_OrderListInstructions(benchmark::State& state) {
  const std::string valgrind = bench::valgrindProgram();
  if (valgrind.empty()) {
    instructionsNotCounted() = "valgrind is not installed (apt-get install -y valgrind)";
    state.SkipWithError(instructionsNotCounted().c_str());
    return;
  }
  sandbox::OperatorSandbox services;
  sandbox::ControlServer control{services};
  testsupport::applyClientSettings(services);
  bench::setProgramSettings(control.baseURL());
  for (auto _ : state) {
    const auto began = std::chrono::steady_clock::now();
    for (int orders : kOrderCounts) {
      services.setState(sandbox::LineState{});
      std::string printed;
      const auto run = bench::countProgramInstructions(valgrind, VELNORIA_PROGRAM, script(orders), &printed);
      if (!run) {
        instructionsNotCounted() = std::to_string(orders) + " orders: " + bench::failedRun("the program failed under callgrind", printed);
        state.SkipWithError(instructionsNotCounted().c_str());
        return;
      }
      instructions()[orders] = run->instructions;
      state.counters["M_instructions_" + std::to_string(orders)] = run->instructions / 1e6;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
  }
}
BENCHMARK(BM_OrderListInstructions)
    ->Name("OrderList/instructions")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double medianCpu(const std::vector<Cost>& runs) {
  std::vector<double> cpu;
  for (const auto& c : runs) cpu.push_back(c.cpuSeconds);
  return median(cpu);
}

double peakMiB(const std::vector<Cost>& runs) {
  double peak = 0;
  for (const auto& c : runs) peak = std::max(peak, c.peakKiB);
  return peak / 1024;
}

// The figures, each beside its goal; false when a run failed (its figures FAILED, not judged).
bool printGoals() {
  auto& kept = costs();
  if (!failure().empty()) {
    std::printf("\n%-56s %8s %8s\n", "goal", "measured", "limit");
    for (const char* what : {"CPU of 10,000 orders over 10 orders (s)", "peak resident memory with 10,000 orders (MiB)",
                             "cost per order, 10,000 orders / 1,000 orders"})
      std::printf("%-56s %8s %8s FAILED\n", what, "-", "-");
    std::printf("  %s\n", failure().c_str());
    return false;
  }
  std::printf("\n%-8s %16s %16s\n", "orders", "median CPU (s)", "peak (MiB)");
  for (const auto& [orders, runs] : kept)
    if (!runs.empty()) std::printf("%-8d %16.3f %16.1f\n", orders, medianCpu(runs), peakMiB(runs));
  std::printf("\n%-56s %8s %8s\n", "goal", "measured", "limit");
  const bool cpuRan = !kept[10].empty() && !kept[10000].empty();
  const double extra = cpuRan ? medianCpu(kept[10000]) - medianCpu(kept[10]) : 0;
  if (cpuRan) {
    std::printf("%-56s %8.3f %8s %s\n", "CPU of 10,000 orders over 10 orders (s)", extra, "< 1", extra < 1 ? "ok" : "OVER");
    const double peak = peakMiB(kept[10000]);
    std::printf("%-56s %8.1f %8s %s\n", "peak resident memory with 10,000 orders (MiB)", peak, "< 60",
                peak < 60 ? "ok" : "OVER");
  }
  const char* what = "cost per order, 10,000 orders / 1,000 orders";
  auto& counted = instructions();
  if (counted.size() == std::size(kOrderCounts)) {
    // The instructions each order adds to a run of 10 orders.
    const double perOrder1000 = (counted[1000] - counted[10]) / (1000 - 10);
    const double perOrder10000 = (counted[10000] - counted[10]) / (10000 - 10);
    std::printf("%-56s %8.2f %8s %s (instructions: %.1f k an order with 1,000, %.1f k with 10,000)\n", what,
                perOrder10000 / perOrder1000, "<= 2", perOrder10000 <= 2 * perOrder1000 ? "ok" : "OVER",
                perOrder1000 / 1e3, perOrder10000 / 1e3);
    return true;
  }
  if (!cpuRan || kept[1000].empty()) return true;
  // Without the instructions, the CPU each order adds to the run of 10 orders (the medians of the
  // rounds), which a load on the machine may stretch.
  const double perOrder1000 = (medianCpu(kept[1000]) - medianCpu(kept[10])) / (1000 - 10);
  const double perOrder10000 = extra / (10000 - 10);
  const std::string why = " (by CPU: instructions not counted, " +
                          (instructionsNotCounted().empty() ? std::string("not run") : instructionsNotCounted()) + ")";
  if (perOrder1000 <= 0) {
    std::printf("%-56s %8s %8s (1,000 orders added nothing measurable)%s\n", what, "unclear", "<= 2", why.c_str());
    return true;
  }
  const double ratio = perOrder10000 / perOrder1000;
  std::printf("%-56s %8.2f %8s %s%s\n", what, ratio, "<= 2", ratio <= 2 ? "ok" : "OVER", why.c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (!bench::temporaryFolderUsable()) return 1;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  const bool allRan = printGoals();
  benchmark::Shutdown();
  return allRan ? 0 : 1;
}
