// The order list as a user meets it, with 10, 1,000 and 10,000 orders: the program velnoria run
// with a script, each run a process of its own, against the sandbox in this process. The script
// closes the first-run guide, signs in a user without membership, opens the store screen, scripts
// the pay service's answer of the order list with `sandbox reply` (N orders), taps 订单列表 and
// expects the first order on the screen. Each run's CPU time (user and system) and peak resident
// memory are the program's own: it is started through program_run (ProgramRun.cpp), as main_bench
// starts it. The goals are printed last:
//   - 10,000 orders shown for less than 1 s of CPU more than 10 orders take;
//   - the program's peak with 10,000 orders under 60 MiB;
//   - the cost linear in the orders: what 10,000 orders add over 10 is at most ten times what
//     1,000 add, give or take the spread of the runs of 10 orders (a list that cost its square
//     would add a hundred times as much).
//
//   build/bench/list_bench [--benchmark_filter=OrderList/10000]
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "sandbox/ControlServer.h"
#include "sandbox/OperatorSandbox.h"

extern char** environ;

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
  std::string home = (std::filesystem::temp_directory_path() / "velnoria-list-XXXXXX").string();
  if (!::mkdtemp(home.data())) {
    why = "no temporary folder";
    return false;
  }
  const std::string scriptFile = home + "/script.txt", output = home + "/output.txt", report = home + "/cost.txt";
  std::ofstream(scriptFile) << scriptText;
  setenv("VELNORIA_HOME", home.c_str(), 1);
  const std::string runner = PROGRAM_RUN, program = VELNORIA_PROGRAM;
  char* argv[] = {const_cast<char*>(runner.c_str()),  const_cast<char*>(report.c_str()),
                  const_cast<char*>(program.c_str()), const_cast<char*>("--script"),
                  const_cast<char*>(scriptFile.c_str()), nullptr};
  posix_spawn_file_actions_t io;
  posix_spawn_file_actions_init(&io);
  posix_spawn_file_actions_addopen(&io, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&io, STDOUT_FILENO, STDERR_FILENO);
  posix_spawn_file_actions_addopen(&io, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  const bool started = posix_spawn(&pid, runner.c_str(), &io, nullptr, argv, environ) == 0;
  posix_spawn_file_actions_destroy(&io);
  int status = 0;
  double user = 0, system = 0;
  int exitStatus = -1;
  bool ran = started && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (ran) {
    std::ifstream figures(report);
    ran = static_cast<bool>(figures >> user >> system >> cost.peakKiB >> exitStatus) && exitStatus == 0;
  }
  if (!ran) {
    std::ifstream in(output);
    const std::string printed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto at = printed.rfind("error:");
    why = "the program failed" + (at == std::string::npos ? std::string() : ": " + printed.substr(at, 200));
  }
  std::filesystem::remove_all(home);
  cost.cpuSeconds = user + system;
  return ran;
}

// The runs of each size, for the goals.
std::map<int, std::vector<Cost>>& costs() {
  static std::map<int, std::vector<Cost>> kept;
  return kept;
}

void BM_OrderList(benchmark::State& state) {
  const int orders = static_cast<int>(state.range(0));
  sandbox::OperatorSandbox services;
  sandbox::ControlServer control{services};
  services.applyClientSettings();
  setenv("VELNORIA_SANDBOX_CONTROL_URL", control.baseURL().c_str(), 1);
  setenv("VELNORIA_NETWORK", "wifi", 1);
  setenv("VELNORIA_WIFI_SSID", "Home", 1);
  setenv("VELNORIA_WIFI_BSSID", "aa:bb:cc:dd:ee:ff", 1);
  const std::string text = script(orders);
  double peak = 0;
  for (auto _ : state) {
    services.setState(sandbox::LineState{});
    Cost cost;
    std::string why;
    if (!runProgram(text, cost, why)) {
      state.SkipWithError(why.c_str());
      break;
    }
    state.SetIterationTime(cost.cpuSeconds);
    costs()[orders].push_back(cost);
    peak = std::max(peak, cost.peakKiB);
  }
  state.counters["peak_rss_KiB"] = peak;
}
BENCHMARK(BM_OrderList)
    ->Name("OrderList")
    ->Arg(10)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

double medianCpu(const std::vector<Cost>& runs) {
  std::vector<double> cpu;
  for (const auto& c : runs) cpu.push_back(c.cpuSeconds);
  std::sort(cpu.begin(), cpu.end());
  return cpu[cpu.size() / 2];
}

double peakMiB(const std::vector<Cost>& runs) {
  double peak = 0;
  for (const auto& c : runs) peak = std::max(peak, c.peakKiB);
  return peak / 1024;
}

void printGoals() {
  auto& kept = costs();
  std::printf("\n%-8s %16s %16s\n", "orders", "median CPU (s)", "peak (MiB)");
  for (const auto& [orders, runs] : kept)
    if (!runs.empty()) std::printf("%-8d %16.3f %16.1f\n", orders, medianCpu(runs), peakMiB(runs));
  if (kept[10].empty() || kept[10000].empty()) return;
  const double base = medianCpu(kept[10]);
  const double extra = medianCpu(kept[10000]) - base;
  std::printf("\n%-56s %8s %8s\n", "goal", "measured", "limit");
  std::printf("%-56s %8.3f %8s %s\n", "CPU of 10,000 orders over 10 orders (s)", extra, "< 1", extra < 1 ? "ok" : "OVER");
  const double peak = peakMiB(kept[10000]);
  std::printf("%-56s %8.1f %8s %s\n", "peak resident memory with 10,000 orders (MiB)", peak, "< 60",
              peak < 60 ? "ok" : "OVER");
  if (kept[1000].empty()) return;
  // Ten times what 1,000 orders add, give or take ten times the spread of the runs of 10 orders:
  // what 1,000 orders add is about that spread.
  const auto [least, most] = std::minmax_element(kept[10].begin(), kept[10].end(),
                                                 [](const Cost& a, const Cost& b) { return a.cpuSeconds < b.cpuSeconds; });
  const double linear = 10 * (medianCpu(kept[1000]) - base + most->cpuSeconds - least->cpuSeconds);
  std::printf("%-56s %8.3f %8.3f %s\n", "CPU of 10,000 over 10 orders, at most linear (s)", extra, linear,
              extra <= linear ? "ok" : "OVER");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  printGoals();
  benchmark::Shutdown();
  return 0;
}
