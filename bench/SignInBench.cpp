// A password sign-in with user information, as the application asks it of the member facade,
// against the sandbox's member service: over HTTPS (the service's own listener, the sandbox's test
// CA trusted) and over plain HTTP (the same service on a plain listener).
//
//   BM_SignIn_Https, BM_SignIn_Http   repeated sign-ins in this process: each iteration starts
//                                     without an idle connection, as a sign-in after a while
//                                     does; its time is the CPU of the whole process (the
//                                     services' threads included).
//   BM_SignInFreshProcess             one sign-in in a fresh process, as a user meets it: the
//                                     program velnoria run with the console's "user member" and
//                                     "quit" (its trust store, first TLS handshake and all), over
//                                     HTTPS and over plain HTTP, beside the same program with
//                                     "quit" alone, whose cost is taken from the two to give the
//                                     sign-in's own share; each run's own CPU (user and system),
//                                     measured through program_run.
//   BM_SignInFreshProcessInstructions the same three runs under callgrind (valgrind, installed by
//                                     hand: skipped without it), three rounds: the instructions
//                                     of each run, which the load of the machine does not change
//                                     as it changes CPU time.
// The ratios of the two sides are printed last, beside their goals. Fresh-process figures of which
// any run failed are printed as FAILED, with why and the program's last lines, and are not judged;
// member_bench then ends with status 1.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/ProgramRunner.h"
#include "bench/RatioReporter.h"
#include "member/ZjMemberIosAdapter.h"
#include "member/core/ZjMemberSettings.h"
#include "platform/Foundation.h"
#include "platform/home/Settings.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/tls/TrustStore.h"
#include "sandbox/MemberService.h"
#include "sandbox/OperatorSandbox.h"
#include "tests/support/ClientSettings.h"
#include "tests/support/MemberResultWaiter.h"
#include "zjexternal/src/CurlHttp.h"

namespace {

// The operator's services, with the member service on a plain listener too (a service of its own,
// with the same default accounts).
struct Services {
  sandbox::OperatorSandbox sandbox;
  sandbox::ScriptedServer plain;
  sandbox::MemberService plainMember;
  Services() {
    plainMember.attach(plain);
    testsupport::applyClientSettings(sandbox);
  }
  // Points the member settings at the HTTPS service or at the plain one.
  void useMemberService(bool https) {
    const auto settings = sandbox.clientSettings();
    const std::string url = https ? settings.at("VELNORIA_MEMBER_LOGIN_URL") : plain.baseURL();
    const std::string modulus = https ? settings.at("VELNORIA_MEMBER_RSA_MODULUS") : plainMember.modulusHex();
    platform::Settings::set("VELNORIA_MEMBER_LOGIN_URL", url);
    platform::Settings::set("VELNORIA_MEMBER_RSA_MODULUS", modulus);
  }
};

void signIns(benchmark::State& state, bool https) {
  platform::testkit::TestEnvironment env;
  Services services;
  services.useMemberService(https);
  auto member = ZjMemberIosAdapter::instance();
  if (!member->hasCore()) {
    member->initZjMemberClientVersionPeerIdSignKey(75, "3.2.0.1", "PEERBENCH001",
                                                   zjmember::settings::value(zjmember::settings::kSignKey));
  }
  auto waiter = std::make_shared<MemberResultWaiter>();
  member->addObserver(waiter);
  for (auto _ : state) {
    state.PauseTiming();
    zjexternal::CurlHttp::closeIdleConnections();
    waiter->loginResult.reset();
    state.ResumeTiming();
    const bool asked = member->loginByUserNamePasswordVerifyCode(std::string(sandbox::MemberService::kMemberName),
                                                                  std::string(sandbox::MemberService::kMemberPassword),
                                                                  std::nullopt);
    if (!asked || !env.runUntil([&] { return waiter->loginResult.has_value(); }, 20) || *waiter->loginResult != 0) {
      state.SkipWithError("the sign-in failed");
      break;
    }
    state.PauseTiming();
    waiter->loggedOut = false;
    if (!member->logout() || !env.runUntil([&] { return waiter->loggedOut; }, 20)) {
      state.SkipWithError("the sign-out failed");
      state.ResumeTiming();
      break;
    }
    state.ResumeTiming();
  }
  member->removeObserver(waiter);
  state.counters["ca_file_reads"] = platform::net::configuredCAParsesForTesting();
}

void BM_SignIn_Https(benchmark::State& state) { signIns(state, true); }
void BM_SignIn_Http(benchmark::State& state) { signIns(state, false); }

BENCHMARK(BM_SignIn_Https)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SignIn_Http)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// The program's CPU seconds (or instructions) of every fresh run, by road.
struct FreshRuns {
  std::vector<double> https, http, start;
  std::string notMeasured;  // why, when the runs were not measured (valgrind missing)
  std::string failed;       // why a run failed, with the program's last lines
};
FreshRuns& freshRuns() {
  static FreshRuns runs;
  return runs;
}
FreshRuns& freshInstructions() {
  static FreshRuns runs;
  return runs;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The handset's network for the fresh runs.
void freshProcessEnvironment() {
  platform::Settings::set("VELNORIA_NETWORK", "wifi");
  platform::Settings::set("VELNORIA_WIFI_SSID", "Home");
  platform::Settings::set("VELNORIA_WIFI_BSSID", "aa:bb:cc:dd:ee:ff");
}

// One road of the fresh runs: what it keeps its figures in, over which service and what it types.
struct Road {
  std::vector<double>* figures;
  bool https;
  const char* script;
  bool signsIn() const { return std::string(script) != "quit\n"; }
};
std::vector<Road> freshRoads(FreshRuns& runs) {
  return {{&runs.https, true, "user member\nquit\n"}, {&runs.http, false, "user member\nquit\n"}, {&runs.start, true, "quit\n"}};
}

// Each round runs the program three times against the services: signing in over HTTPS, over plain
// HTTP, and only starting and ending; the order turns from round to round, so that a load on the
// machine that comes and goes weighs on the three alike. The time of a round is the HTTPS run's.
void BM_SignInFreshProcess(benchmark::State& state) {
  Services services;
  freshProcessEnvironment();
  FreshRuns& runs = freshRuns();
  const auto roads = freshRoads(runs);
  std::size_t round = 0;
  for (auto _ : state) {
    for (std::size_t k = 0; k < roads.size(); ++k) {
      const Road& road = roads[(round + k) % roads.size()];
      services.useMemberService(road.https);
      std::string printed;
      const auto run = bench::runProgramScript(PROGRAM_RUN, VELNORIA_PROGRAM, road.script, &printed);
      if (!run || (road.signsIn() && run->output.find("ok: signed in: user") == std::string::npos)) {
        const char* why = road.signsIn() ? "the program did not sign in" : "the program did not run";
        runs.failed = bench::failedRun(why, run ? run->output : printed);
        state.SkipWithError(why);
        return;
      }
      road.figures->push_back(run->cpuSeconds);
    }
    state.SetIterationTime(runs.https.back());
    ++round;
  }
  state.counters["https_ms"] = median(runs.https) * 1000;
  state.counters["http_ms"] = median(runs.http) * 1000;
  state.counters["start_only_ms"] = median(runs.start) * 1000;
}
BENCHMARK(BM_SignInFreshProcess)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

// The same rounds under callgrind; the time of a round is its real time under callgrind.
void BM_SignInFreshProcessInstructions(benchmark::State& state) {
  FreshRuns& runs = freshInstructions();
  const std::string valgrind = bench::valgrindProgram();
  if (valgrind.empty()) {
    runs.notMeasured = "valgrind is not installed";
    state.SkipWithError("valgrind is not installed (apt-get install -y valgrind): instructions not counted");
    return;
  }
  Services services;
  freshProcessEnvironment();
  const auto roads = freshRoads(runs);
  std::size_t round = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t k = 0; k < roads.size(); ++k) {
      const Road& road = roads[(round + k) % roads.size()];
      services.useMemberService(road.https);
      std::string printed;
      const auto run = bench::countProgramInstructions(valgrind, VELNORIA_PROGRAM, road.script, &printed);
      if (!run || (road.signsIn() && run->output.find("ok: signed in: user") == std::string::npos)) {
        const char* why =
            road.signsIn() ? "the program did not sign in under callgrind" : "the program did not run under callgrind";
        runs.failed = bench::failedRun(why, run ? run->output : printed);
        state.SkipWithError(why);
        return;
      }
      road.figures->push_back(run->instructions);
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    ++round;
  }
  state.counters["https_M_instructions"] = median(runs.https) / 1e6;
  state.counters["http_M_instructions"] = median(runs.http) / 1e6;
  state.counters["start_only_M_instructions"] = median(runs.start) / 1e6;
}
BENCHMARK(BM_SignInFreshProcessInstructions)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The fresh runs' medians of one measure: the whole run over HTTPS beside over plain HTTP, and the
// sign-in's own share of each (the run less the run that only starts and ends) beside its goal;
// FAILED instead when a run failed. False then.
bool printFreshProcessGoals(const FreshRuns& runs, const char* measure, const char* unit, double scale) {
  if (!runs.failed.empty()) {
    std::printf("\none sign-in in a fresh process (median %s): FAILED, not judged\n  %s\n", measure,
                runs.failed.c_str());
    return false;
  }
  if (runs.https.empty() || runs.http.empty() || runs.start.empty()) {
    if (!runs.notMeasured.empty())
      std::printf("\none sign-in in a fresh process (median %s): not measured, %s\n", measure, runs.notMeasured.c_str());
    return true;
  }
  const double https = median(runs.https) * scale, http = median(runs.http) * scale, start = median(runs.start) * scale;
  const std::string heading = std::string("one sign-in in a fresh process (median ") + measure + ")";
  std::printf("\n%-52s %8s %8s\n", heading.c_str(), "measured", "goal");
  std::printf("%-52s %8.1f\n", ("the program's run over HTTPS (" + std::string(unit) + ")").c_str(), https);
  std::printf("%-52s %8.1f\n", ("the program's run over plain HTTP (" + std::string(unit) + ")").c_str(), http);
  std::printf("%-52s %8.1f\n", ("the program's run without a sign-in (" + std::string(unit) + ")").c_str(), start);
  std::printf("%-52s %8.2f\n", "the whole run, HTTPS / plain HTTP", https / http);
  const std::string share = std::string("the sign-in's own ") + measure + ", HTTPS / plain HTTP";
  if (http - start <= 0) {
    std::printf("%-52s %8s\n", share.c_str(), "unclear");
    return true;
  }
  const double ratio = (https - start) / (http - start);
  std::printf("%-52s %8.2f %7s%.2f %s\n", share.c_str(), ratio, "<= ", 2.0, ratio <= 2.0 ? "ok" : "OVER");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (!bench::temporaryFolderUsable()) return 1;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::RatioReporter reporter({{"BM_SignIn_Https/process_time", "BM_SignIn_Http/process_time", 2.0, true,
                                  "sign-in CPU over HTTPS / over plain HTTP"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  const bool cpuRan = printFreshProcessGoals(freshRuns(), "CPU", "ms", 1000);
  const bool instructionsRan = printFreshProcessGoals(freshInstructions(), "instructions", "M instructions", 1e-6);
  benchmark::Shutdown();
  return cpuRan && instructionsRan ? 0 : 1;
}
