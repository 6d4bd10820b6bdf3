// The main road against the sandbox: from the application's start to the sped-up dial (a signed-out
// trial user on Wi-Fi taps "立即试用" and the dial shows the speed-up).
//
//   MainRoad/InProcess   the application delegate's launch, the tap and the dial in this process
//                        (the real start-up order, the real portal client over loopback, the mock
//                        clock); CPU time of the whole process, the sandbox's threads included.
//   MainRoad/Program     the program velnoria run with a script as a separate process, from a
//                        fresh home (the first-run guide closed first), as ./run runs it: against
//                        the sandbox with its control path (VELNORIA_SANDBOX_CONTROL_URL set); its
//                        own CPU time (user + system) as the benchmark's time, and its own peak
//                        resident memory as the counter peak_rss_KiB.
//   MainRoad/ProgramInstructions
//                        the same run under callgrind (valgrind, installed by hand: skipped
//                        without it), three times: the instructions of the whole process, start
//                        to the end, as the counter M_instructions; the real time of the run
//                        under callgrind as the benchmark's time.
//   MemberDay/Program    a day of a signed-in member's keep-alives (the member service's and the
//                        portal's, the speed-up held) on the program's clock: the real time of
//                        `wait 86400` as the benchmark's time (the run with it less the same run
//                        without it), the program's CPU for it as the counter cpu_ms.
// The program is started through program_run (ProgramRun.cpp), so its peak is its own and not this
// process's: a child started straight from here would carry this process's peak into its count.
// This process's own peak is the counter bench_peak_rss_KiB. The figures are printed last, each
// beside the goal it is held to where there is one. A figure of which any run failed is printed
// as FAILED, with why and the program's last lines, and is not judged; main_bench then ends with
// status 1.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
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
#include "platform/home/Settings.h"
#include "platform/net/CurlEngine.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/ui/UIKit.h"
#include "sandbox/ControlServer.h"
#include "sandbox/OperatorSandbox.h"
#include "tests/support/ClientSettings.h"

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

// Why a run of each figure failed (with the program's last lines); empty while none did.
struct Failures {
  std::string inProcess, program, instructions, memberDay;
};
Failures& failures() {
  static Failures failed;
  return failed;
}

void BM_MainRoadInProcess(benchmark::State& state) {
  sandbox::OperatorSandbox services;
  testsupport::applyClientSettings(services);
  for (auto _ : state) {
    if (!mainRoadInProcess(services)) {
      failures().inProcess = "the dial was not sped up";
      state.SkipWithError(failures().inProcess.c_str());
      break;
    }
  }
  state.counters["bench_peak_rss_KiB"] = peakResidentKiB(RUSAGE_SELF);
}
BENCHMARK(BM_MainRoadInProcess)->Name("MainRoad/InProcess")->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// The program's road as a console script: the first-run guide closed, the trial tapped, the dial
// sped up within its standby cycle (the script fails at its expectation otherwise), the end.
constexpr const char* kProgramRoad = "tap guideview_unpressbutton\ntap 立即试用\nwait 3\nexpect dial 3,\nquit\n";

// What the program runs cost, for the goals printed at the end.
struct ProgramFigures {
  std::vector<double> userMs, systemMs, cpuMs;
  double peakKiB = 0;
  std::vector<double> instructions;  // callgrind's counts
  std::string instructionsNotCounted;  // why, when they were not counted (valgrind missing)
};
ProgramFigures& programFigures() {
  static ProgramFigures figures;
  return figures;
}

// Whether a run printed the sped-up line and `shown`.
bool showed(const std::string& output, const std::string& shown) {
  return output.find("sped up") != std::string::npos && output.find(shown) != std::string::npos;
}

// Runs the program with `script` in a fresh home, through program_run; what it cost when it ended
// well and printed `shown` (the sped-up dial by default), else nothing with why in `failed`.
std::optional<bench::ProgramCost> runProgram(const std::string& script, std::string& failed,
                                             const std::string& shown = "dial 3,") {
  std::string printed;
  auto run = bench::runProgramScript(PROGRAM_RUN, VELNORIA_PROGRAM, script, &printed);
  if (!run) {
    failed = bench::failedRun("the program failed", printed);
    return std::nullopt;
  }
  if (!showed(run->output, shown)) {
    failed = bench::failedRun("the program did not show \"" + shown + "\" sped up", run->output);
    return std::nullopt;
  }
  return run;
}

// The program's environment against `services` and their control path, as ./run sets it up (the
// README's session).
void programEnvironment(sandbox::OperatorSandbox& services, const sandbox::ControlServer& control) {
  testsupport::applyClientSettings(services);
  platform::Settings::set("VELNORIA_SANDBOX_CONTROL_URL", control.baseURL());
  platform::Settings::set("VELNORIA_NETWORK", "wifi");
  platform::Settings::set("VELNORIA_WIFI_SSID", "Home");
  platform::Settings::set("VELNORIA_WIFI_BSSID", "aa:bb:cc:dd:ee:ff");
  platform::Settings::set("VELNORIA_LOCATION_AUTHORIZATION", "always");
}

void BM_MainRoadProgram(benchmark::State& state) {
  sandbox::OperatorSandbox services;
  sandbox::ControlServer control{services};
  programEnvironment(services, control);
  double peak = 0;
  for (auto _ : state) {
    services.setState(sandbox::LineState{});
    // A fresh home: the first-run guide covers the screen and is closed first, as a user does.
    const auto run = runProgram(kProgramRoad, failures().program);
    if (!run) {
      state.SkipWithError("the program did not reach the sped-up dial");
      break;
    }
    state.SetIterationTime(run->cpuSeconds);
    programFigures().userMs.push_back(run->userSeconds * 1000);
    programFigures().systemMs.push_back(run->systemSeconds * 1000);
    programFigures().cpuMs.push_back(run->cpuSeconds * 1000);
    peak = std::max(peak, run->peakKiB);
  }
  programFigures().peakKiB = std::max(programFigures().peakKiB, peak);
  state.counters["peak_rss_KiB"] = peak;
  state.counters["bench_peak_rss_KiB"] = peakResidentKiB(RUSAGE_SELF);
}
BENCHMARK(BM_MainRoadProgram)->Name("MainRoad/Program")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_MainRoadProgramInstructions(benchmark::State& state) {
  const std::string valgrind = bench::valgrindProgram();
  if (valgrind.empty()) {
    programFigures().instructionsNotCounted = "valgrind is not installed";
    state.SkipWithError("valgrind is not installed (apt-get install -y valgrind): instructions not counted");
    return;
  }
  sandbox::OperatorSandbox services;
  sandbox::ControlServer control{services};
  programEnvironment(services, control);
  for (auto _ : state) {
    services.setState(sandbox::LineState{});
    const auto start = std::chrono::steady_clock::now();
    std::string printed;
    const auto run = bench::countProgramInstructions(valgrind, VELNORIA_PROGRAM, kProgramRoad, &printed);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (!run || !showed(run->output, "dial 3,")) {
      failures().instructions = bench::failedRun(
          run ? "the program did not reach the sped-up dial under callgrind" : "the program failed under callgrind",
          run ? run->output : printed);
      state.SkipWithError("the program did not reach the sped-up dial under callgrind");
      break;
    }
    programFigures().instructions.push_back(run->instructions);
    state.counters["M_instructions"] = run->instructions / 1e6;
  }
}
BENCHMARK(BM_MainRoadProgramInstructions)
    ->Name("MainRoad/ProgramInstructions")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The real seconds (and CPU seconds) of one program run with `script` in a fresh home; false
// when it did not end well or did not show the member's sped-up dial (why in the figure's failure).
bool timedMemberRun(const std::string& script, double& wallSeconds, double& cpuSeconds) {
  const auto start = std::chrono::steady_clock::now();
  const auto run = runProgram(script, failures().memberDay, "signed in: user 10001");
  wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  cpuSeconds = run ? run->cpuSeconds : 0;
  return run.has_value();
}

std::vector<double>& memberDaySeconds() {
  static std::vector<double> seconds;
  return seconds;
}

void BM_MemberDayProgram(benchmark::State& state) {
  sandbox::OperatorSandbox services;
  sandbox::ControlServer control{services};
  programEnvironment(services, control);
  const std::string signIn = "user member\nwait 5\n";
  for (auto _ : state) {
    double baseWall = 0, baseCpu = 0, dayWall = 0, dayCpu = 0;
    if (!timedMemberRun(signIn + "quit\n", baseWall, baseCpu) ||
        !timedMemberRun(signIn + "wait 86400\nquit\n", dayWall, dayCpu)) {
      state.SkipWithError("the member was not signed in with the line sped up");
      break;
    }
    const double day = std::max(0.0, dayWall - baseWall);
    state.SetIterationTime(day);
    state.counters["cpu_ms"] = std::max(0.0, dayCpu - baseCpu) * 1000;
    memberDaySeconds().push_back(day);
  }
}
BENCHMARK(BM_MemberDayProgram)->Name("MemberDay/Program")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// A figure of which a run failed: FAILED in place of the figure, then why with the program's last
// lines; never judged.
void printFailed(const char* figure, const char* goal, const std::string& why) {
  std::printf("%-52s %8s %8s FAILED\n  %s\n", figure, "-", goal, why.c_str());
}

// The figures measured, each beside its goal where there is one: the main road's CPU (start to
// the sped-up dial on the mock clock, in this process) under 50 ms; the program's whole process
// from its start to the sped-up dial (and its end), run as ./run runs it, under 55 M instructions
// as callgrind counts them (the median of three runs, printed with them; the load of the machine
// changes CPU time, not instructions: its CPU time is printed without a goal) and its own peak
// under 30 MiB; a day of a member's keep-alives under 2 s of real time; beside them this process's
// own peak. False when a run of any figure failed.
bool printGoals(const bench::RatioReporter& reporter) {
  const Failures& failed = failures();
  std::printf("\n%-52s %8s %8s\n", "figure", "measured", "goal");
  const char* road = "main road CPU, start to the sped-up dial (ms)";
  const double roadMs = reporter.cpuSeconds("MainRoad/InProcess/process_time") * 1000;
  if (!failed.inProcess.empty()) {
    printFailed(road, "< 50", failed.inProcess);
  } else if (roadMs > 0) {
    std::printf("%-52s %8.1f %8s %s\n", road, roadMs, "< 50", roadMs < 50 ? "ok" : "OVER");
  }
  auto& figures = programFigures();
  const char* instructions = "the program, start to sped-up dial (M instructions)";
  if (!failed.instructions.empty()) {
    printFailed(instructions, "< 55", failed.instructions);
  } else if (!figures.instructions.empty()) {
    const double millions = median(figures.instructions) / 1e6;
    std::string counts;
    for (double n : figures.instructions) {
      char count[32];
      std::snprintf(count, sizeof count, "%s%.1f", counts.empty() ? "" : ", ", n / 1e6);
      counts += count;
    }
    std::printf("%-52s %8.1f %8s %s (median of %s)\n", instructions, millions, "< 55", millions < 55 ? "ok" : "OVER",
                counts.c_str());
  } else if (!figures.instructionsNotCounted.empty()) {
    std::printf("%-52s %8s %8s (%s)\n", instructions, "-", "< 55", figures.instructionsNotCounted.c_str());
  }
  const char* peak = "the program's own peak resident memory (MiB)";
  if (!failed.program.empty()) {
    printFailed("the program, start to sped-up dial, CPU (ms)", "", failed.program);
    printFailed(peak, "< 30", "as above");
  } else if (!figures.cpuMs.empty()) {
    std::printf("%-52s %8.1f\n", "the program, start to sped-up dial, CPU (ms)", median(figures.cpuMs));
    std::printf("%-52s %8.1f\n", "  of it user (ms)", median(figures.userMs));
    std::printf("%-52s %8.1f\n", "  of it system (ms)", median(figures.systemMs));
    const double peakMiB = figures.peakKiB / 1024;
    std::printf("%-52s %8.1f %8s %s (%.0f KiB)\n", peak, peakMiB, "< 30", peakMiB < 30 ? "ok" : "OVER",
                figures.peakKiB);
  }
  const char* day = "a day of a member's keep-alives, median real time (s)";
  if (!failed.memberDay.empty()) {
    printFailed(day, "< 2", failed.memberDay);
  } else if (!memberDaySeconds().empty()) {
    const double seconds = median(memberDaySeconds());
    std::printf("%-52s %8.2f %8s %s\n", day, seconds, "< 2", seconds < 2 ? "ok" : "OVER");
  }
  std::printf("%-52s %8.1f\n", "main_bench's own peak resident memory (MiB)", peakResidentKiB(RUSAGE_SELF) / 1024);
  return failed.inProcess.empty() && failed.program.empty() && failed.instructions.empty() && failed.memberDay.empty();
}

}  // namespace

int main(int argc, char** argv) {
  if (!bench::temporaryFolderUsable()) return 1;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const bool allRan = printGoals(reporter);
  benchmark::Shutdown();
  return allRan ? 0 : 1;
}
