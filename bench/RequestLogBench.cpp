// The request log of a long run, as the console reads it: the sandbox in this process holds
// 100,000 logged member-service commands (a signed-in member's keep-alives, one every 300 s, for
// about a year of the application's clock), and the program velnoria, each run a process of its
// own (through program_run), asks for them with one command of its console and prints them:
//
//   log        sandbox log member              every request's line
//   requests   sandbox requests member         the same with the fields of each body and its answer
//   expect     expect-request member cmdID=11  the last request with that field
//
// A run's cost is the program's CPU time (user and system) and this process's CPU time meanwhile
// (the sandbox's control path answering); the command's cost is that of a run with it less that of
// a run of the same program that only starts and quits (its start, and the sandbox's answers to
// it). Each round runs the four scripts one after another, the order turning from round to round,
// so that a load on the machine that comes and goes weighs on them alike; the medians are printed
// last, beside the goal: 100,000 logged requests answered and printed by the console in less
// than 1 s of CPU.
//
// A log of one long line, in a sandbox of its own: one form body of 64 MiB in one field, which
// `sandbox requests` reads as one line of as many pieces as the connection brings. Its goal is on
// the program's side, where the line is read: less than 0.5 s of the program's CPU (a run with
// the command less a run that only starts).
//
//   build/bench/log_bench
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/ProgramRunner.h"
#include "sandbox/ControlServer.h"
#include "sandbox/OperatorSandbox.h"
#include "sandbox/TestCA.h"
#include "tests/support/ClientSettings.h"

namespace {

constexpr int kLogged = 100000;

// A keep-alive as the member SDK sends it (the session unknown to the sandbox, which answers it
// at once).
std::string keepAlive(int sequence) {
  char body[512];
  std::snprintf(body, sizeof body,
                R"({"protocolVersion":"3.0","sequenceNo":%d,"platformVersion":1,"isCompressed":0,"businessType":68,)"
                R"("clientVersion":"9.30.0","cmdID":11,"userID":10001,"sessionID":"D293EF6A41C0B7E5%016d",)"
                R"("peerID":"A0B1C2D3E4F5G6H7","deviceModel":"iPhone8,1","timeStamp":%d})",
                sequence, sequence, 1767225600 + 300 * sequence);
  return body;
}

// Sends `count` keep-alives to the member service over a few connections of their own.
bool logKeepAlives(sandbox::OperatorSandbox& services, int count) {
  constexpr int kSenders = 4;
  std::atomic<int> next{0}, failed{0};
  std::vector<std::thread> senders;
  for (int s = 0; s < kSenders; ++s) {
    senders.emplace_back([&] {
      httplib::SSLClient client("127.0.0.1", services.secureServer().port());
      client.set_ca_cert_path(sandbox::TestCA::instance().caFile().c_str());
      client.enable_server_certificate_verification(true);
      client.set_keep_alive(true);
      // A request's head and body are two writes: without this each waits for the server's
      // delayed acknowledgement of the first.
      client.set_tcp_nodelay(true);
      for (int i; (i = next++) < count;)
        if (!client.Post("/", keepAlive(i), "application/json")) ++failed;
    });
  }
  for (auto& t : senders) t.join();
  return failed == 0;
}

double processCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Cost {
  double program = 0;  // the program's CPU (s)
  double sandbox = 0;  // this process's CPU meanwhile (s)
  double real = 0;     // the run's real time (s)
  double total() const { return program + sandbox; }
};

struct Script {
  const char* name;
  std::string text;
  const char* shows;  // what its output holds when the command did its work
};

const std::vector<Script>& scripts() {
  static const std::vector<Script> kScripts = {
      {"start", "quit\n", ""},
      {"log", "sandbox log member\nquit\n", "ok: 100000 requests\n"},
      {"requests", "sandbox requests member\nquit\n", "ok: 100000 requests to member\n"},
      {"expect", "expect-request member cmdID=11\nquit\n", "ok: the sandbox received member POST /"},
  };
  return kScripts;
}

std::map<std::string, std::vector<Cost>>& costs() {
  static std::map<std::string, std::vector<Cost>> kept;
  return kept;
}

// Why a run failed, with the program's last lines; empty while none did. A failed run's figures
// are printed as FAILED, never judged, and log_bench ends with status 1.
std::string& failure() {
  static std::string why;
  return why;
}

void BM_RequestLog(benchmark::State& state) {
  sandbox::OperatorSandbox services;
  sandbox::ControlServer control{services};
  testsupport::applyClientSettings(services);
  bench::setProgramSettings(control.baseURL());
  if (!logKeepAlives(services, kLogged)) {
    failure() = "the keep-alives were not all answered";
    state.SkipWithError(failure().c_str());
    return;
  }
  std::size_t round = 0;
  for (auto _ : state) {
    double cpu = 0;
    for (std::size_t k = 0; k < scripts().size(); ++k) {
      const Script& script = scripts()[(round + k) % scripts().size()];
      Cost cost;
      const double cpuBefore = processCpuSeconds();
      const auto began = std::chrono::steady_clock::now();
      std::string printed;
      const auto run = bench::runProgramScript(PROGRAM_RUN, VELNORIA_PROGRAM, script.text, &printed);
      cost.real = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
      cost.sandbox = processCpuSeconds() - cpuBefore;
      if (!run || run->output.find(script.shows) == std::string::npos) {
        failure() = bench::failedRun(std::string(script.name) + ": the program failed", run ? run->output : printed);
        state.SkipWithError(failure().c_str());
        return;
      }
      cost.program = run->cpuSeconds;
      costs()[script.name].push_back(cost);
      cpu += cost.total();
    }
    state.SetIterationTime(cpu);
    ++round;
  }
}
BENCHMARK(BM_RequestLog)->Name("RequestLog/rounds")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The long line's body: one field, 64 MiB in all.
constexpr std::size_t kLongBody = 64u << 20;
const Script kLongStart{"long start", "quit\n", ""};
const Script kLongRequests{"long requests", "sandbox requests portal /long\nquit\n", "ok: 1 request to portal /long\n"};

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
      const Script& script = (round + k) % 2 == 0 ? kLongStart : kLongRequests;
      std::string printed;
      const auto run = bench::runProgramScript(PROGRAM_RUN, VELNORIA_PROGRAM, script.text, &printed);
      if (!run || run->output.find(script.shows) == std::string::npos) {
        failure() = bench::failedRun(std::string(script.name) + ": the program failed", run ? run->output : printed);
        state.SkipWithError(failure().c_str());
        return;
      }
      costs()[script.name].push_back({run->cpuSeconds, 0, 0});
      cpu += run->cpuSeconds;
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

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

double medianOf(const std::vector<Cost>& runs, double (*part)(const Cost&)) {
  std::vector<double> values;
  for (const Cost& c : runs) values.push_back(part(c));
  return median(values);
}

// The figures, each beside its goal; false when a run failed (its figures FAILED, not judged).
bool printGoals() {
  auto& kept = costs();
  if (!failure().empty()) {
    std::printf("\n%-64s %8s %8s\n", "goal (CPU of the command: a run with it less a run without)", "measured", "limit");
    for (const Script& s : scripts())
      if (std::string(s.name) != "start")
        std::printf("%-64s %8s %8s FAILED\n",
                    (std::string(s.name) + ": 100,000 logged requests answered and printed (s)").c_str(), "-", "< 1");
    std::printf("%-64s %8s %8s FAILED\n", "requests: one logged line of 64 MiB read (the program's CPU, s)", "-", "< 0.5");
    std::printf("  %s\n", failure().c_str());
    return false;
  }
  std::printf("\n%-14s %14s %14s %14s %14s\n", "script", "program CPU", "sandbox CPU", "CPU together", "real time");
  for (const Script& s : {scripts()[0], scripts()[1], scripts()[2], scripts()[3], kLongStart, kLongRequests}) {
    const auto& runs = kept[s.name];
    if (runs.empty()) continue;
    std::printf("%-14s %13.3fs %13.3fs %13.3fs %13.3fs\n", s.name, medianOf(runs, [](const Cost& c) { return c.program; }),
                medianOf(runs, [](const Cost& c) { return c.sandbox; }),
                medianOf(runs, [](const Cost& c) { return c.total(); }), medianOf(runs, [](const Cost& c) { return c.real; }));
  }
  const double start = medianOf(kept["start"], [](const Cost& c) { return c.total(); });
  std::printf("\n%-64s %8s %8s\n", "goal (CPU of the command: a run with it less a run without)", "measured", "limit");
  for (const Script& s : scripts()) {
    if (std::string(s.name) == "start" || kept[s.name].empty() || kept["start"].empty()) continue;
    const double extra = medianOf(kept[s.name], [](const Cost& c) { return c.total(); }) - start;
    const std::string what = std::string(s.name) + ": 100,000 logged requests answered and printed (s)";
    std::printf("%-64s %8.3f %8s %s\n", what.c_str(), extra, "< 1", extra < 1 ? "ok" : "OVER");
  }
  if (!kept[kLongRequests.name].empty() && !kept[kLongStart.name].empty()) {
    const double extra = medianOf(kept[kLongRequests.name], [](const Cost& c) { return c.program; }) -
                         medianOf(kept[kLongStart.name], [](const Cost& c) { return c.program; });
    std::printf("%-64s %8.3f %8s %s\n", "requests: one logged line of 64 MiB read (the program's CPU, s)", extra, "< 0.5",
                extra < 0.5 ? "ok" : "OVER");
  }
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
