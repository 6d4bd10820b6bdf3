// The main road against the sandbox: from the application's start to the sped-up dial (a signed-out
// trial user on Wi-Fi taps "立即试用" and the dial shows the speed-up).
//
//   MainRoad/InProcess   the application delegate's launch, the tap and the dial in this process
//                        (the real start-up order, the real portal client over loopback, the mock
//                        clock); CPU time of the whole process, the sandbox's threads included.
//   MainRoad/Program     the program velnoria run with a script as a separate process; its own
//                        CPU time (user + system) as the benchmark's time, and its own peak
//                        resident memory as the counter peak_rss_KiB.
// The program is started through program_run (ProgramRun.cpp), so its peak is its own and not this
// process's: a child started straight from here would carry this process's peak into its count.
// This process's own peak is the counter bench_peak_rss_KiB. The goals are printed last.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/ProgramRunner.h"
#include "bench/RatioReporter.h"
#include "main/AppDelegate.h"
#include "member/ZjMemberIosAdapter.h"
#include "platform/Foundation.h"
#include "platform/core/ManualTime.h"
#include "platform/device/CLLocationManager.h"
#include "platform/device/DeviceState.h"
#include "platform/net/CurlEngine.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/ui/UIKit.h"
#include "sandbox/OperatorSandbox.h"

namespace {

double peakResidentKiB(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return static_cast<double>(usage.ru_maxrss);
}

void settle(platform::testkit::TestEnvironment& env) {
  auto& engine = platform::net::CurlEngine::instance();
  for (int round = 0; round < 1000; ++round) {
    if (!env.runUntil([&] { return engine.activeCount() == 0; }, 20)) throw std::runtime_error("requests never settled");
    env.runUntilIdle();
    if (engine.activeCount() == 0) return;
  }
  throw std::runtime_error("requests never settled");
}

void waitFor(platform::testkit::TestEnvironment& env, double seconds) {
  platform::moveClockTo(env.clock(), env.now() + seconds, [&] { settle(env); });
}

// One start-to-sped-up-dial road; false when the road did not reach the sped-up dial.
bool mainRoadInProcess(sandbox::OperatorSandbox& services) {
  services.setState(sandbox::LineState{});
  platform::testkit::TestEnvironment env;
  platform::device::DeviceState::setNetwork(platform::device::NetworkKind::WiFi, "Home", "aa:bb");
  CLLocationManager::setAuthorizationStatus(kCLAuthorizationStatusAuthorizedAlways);
  NSUserDefaults::standardUserDefaults()->setBoolForKey(true, kAppHasInstalled);
  auto delegate = std::make_shared<AppDelegate>();
  auto app = UIApplication::sharedApplication();
  app->setDelegate(delegate);
  bool sped = false;
  if (app->simulateLaunchWithOptions()) {
    settle(env);
    waitFor(env, 3.5);  // the launch overlay
    auto root = delegate->rootVC();
    if (root && root->updateButton->currentTitle() == "立即试用" && root->updateButton->simulateTap()) {
      settle(env);
      waitFor(env, 3);  // the dial takes the state within its standby cycle
      sped = root->dialView->state() == ZJDialViewState::accelerated;
    }
  }
  app->setDelegate(nullptr);
  delegate.reset();
  env.runUntilIdle();
  return sped;
}

void BM_MainRoadInProcess(benchmark::State& state) {
  sandbox::OperatorSandbox services;
  services.applyClientSettings();
  for (auto _ : state) {
    if (!mainRoadInProcess(services)) {
      state.SkipWithError("the dial was not sped up");
      break;
    }
  }
  state.counters["bench_peak_rss_KiB"] = peakResidentKiB(RUSAGE_SELF);
}
BENCHMARK(BM_MainRoadInProcess)->Name("MainRoad/InProcess")->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// What the program runs cost, for the goals printed at the end.
struct ProgramFigures {
  std::vector<double> cpuMs;
  double peakKiB = 0;
};
ProgramFigures& programFigures() {
  static ProgramFigures figures;
  return figures;
}

void BM_MainRoadProgram(benchmark::State& state) {
  sandbox::OperatorSandbox services;
  services.applyClientSettings();
  setenv("VELNORIA_NETWORK", "wifi", 1);
  setenv("VELNORIA_WIFI_SSID", "Home", 1);
  setenv("VELNORIA_WIFI_BSSID", "aa:bb:cc:dd:ee:ff", 1);
  setenv("VELNORIA_LOCATION_AUTHORIZATION", "always", 1);
  double peak = 0;
  for (auto _ : state) {
    services.setState(sandbox::LineState{});
    const auto run = bench::runProgramScript(PROGRAM_RUN, VELNORIA_PROGRAM, "tap 立即试用\nwait 3\nquit\n");
    if (!run || run->output.find("sped up") == std::string::npos || run->output.find("dial 3,") == std::string::npos) {
      state.SkipWithError("the program did not reach the sped-up dial");
      break;
    }
    state.SetIterationTime(run->cpuSeconds);
    programFigures().cpuMs.push_back(run->cpuSeconds * 1000);
    peak = std::max(peak, run->peakKiB);
  }
  programFigures().peakKiB = std::max(programFigures().peakKiB, peak);
  state.counters["peak_rss_KiB"] = peak;
  state.counters["bench_peak_rss_KiB"] = peakResidentKiB(RUSAGE_SELF);
}
BENCHMARK(BM_MainRoadProgram)->Name("MainRoad/Program")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// The goals: the main road's CPU (start to the sped-up dial on the mock clock, in this process)
// under 50 ms and the program's own peak under 30 MiB, beside this process's own peak and the
// program's whole run (its start, the road, three seconds of the live dial on the real clock, its
// end).
void printGoals(const bench::RatioReporter& reporter) {
  std::printf("\n%-52s %8s %8s\n", "goal", "measured", "limit");
  const double roadMs = reporter.cpuSeconds("MainRoad/InProcess/process_time") * 1000;
  if (roadMs > 0) {
    std::printf("%-52s %8.1f %8s %s\n", "main road CPU, start to the sped-up dial (ms)", roadMs, "< 50",
                roadMs < 50 ? "ok" : "OVER");
  }
  auto& figures = programFigures();
  if (!figures.cpuMs.empty()) {
    const double peakMiB = figures.peakKiB / 1024;
    std::printf("%-52s %8.1f %8s %s\n", "the program's own peak resident memory (MiB)", peakMiB, "< 30",
                peakMiB < 30 ? "ok" : "OVER");
    std::vector<double> cpu = figures.cpuMs;
    std::sort(cpu.begin(), cpu.end());
    std::printf("%-52s %8.1f\n", "the program's whole run, median CPU (ms)", cpu[cpu.size() / 2]);
  }
  std::printf("%-52s %8.1f\n", "main_bench's own peak resident memory (MiB)", peakResidentKiB(RUSAGE_SELF) / 1024);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printGoals(reporter);
  benchmark::Shutdown();
  return 0;
}
