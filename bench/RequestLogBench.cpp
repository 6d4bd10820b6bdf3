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
// (the sandbox's control path answering), until the program ends; the command's cost is that of a run with it less that of
// a run of the same program that only starts and quits (its start, and the sandbox's answers to
// it). The sandbox keeps what a look made of each body for the looks after it, so each command
// runs twice on a log no look has read: the first look (the sandbox first drops what earlier
// looks kept), then a later one. Each round runs the four scripts one after another, the order
// turning from round to round, so that a load on the machine that comes and goes weighs on them
// alike; the medians of the first looks and of the later ones are printed last, each beside the
// goal: 100,000 logged requests answered and printed by the console in less than 1 s of CPU.
//
// A log of one long line, in a sandbox of its own: one form body of 64 MiB in one field, which
// `sandbox requests` reads as one line of as many pieces as the connection brings, its first look
// and a later one, the program's CPU and this process's counted. Its goals: less than 1 s of CPU
// together for each, and less than 0.5 s of the program's (a run with the command less a run that
// only starts); the resident size the first look adds to this process is printed beside them.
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
#include <cstring>
#include <fstream>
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

// The costs of each script's runs, by the script's name and "first" for a first look.
std::map<std::string, std::vector<Cost>>& costs() {
  static std::map<std::string, std::vector<Cost>> kept;
  return kept;
}
std::string firstOf(const std::string& name) { return name + " first"; }

// Why a run failed, with the program's last lines; empty while none did. A failed run's figures
// are printed as FAILED, never judged, and log_bench ends with status 1.
std::string& failure() {
  static std::string why;
  return why;
}

long statusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  return -1;
}

// The resident size the first look at the long line added to this process (KiB; -1 unknown).
long& longLineFirstLookKiB() {
  static long grew = -1;
  return grew;
}

// Runs `script` once, its cost kept under `as`; false (and why, in failure()) when it failed.
bool runScript(benchmark::State& state, const Script& script, const std::string& as, double& cpu) {
  Cost cost;
  const double cpuBefore = processCpuSeconds();
  const auto began = std::chrono::steady_clock::now();
  std::string printed;
  // Counted until the program ends: this process's reading of what it printed is not the sandbox's.
  const auto run = bench::runProgramScript(PROGRAM_RUN, VELNORIA_PROGRAM, script.text, &printed, [&] {
    cost.real = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    cost.sandbox = processCpuSeconds() - cpuBefore;
  });
  if (!run || run->output.find(script.shows) == std::string::npos) {
    failure() = bench::failedRun(std::string(script.name) + ": the program failed", run ? run->output : printed);
    state.SkipWithError(failure().c_str());
    return false;
  }
  cost.program = run->cpuSeconds;
  costs()[as].push_back(cost);
  cpu += cost.total();
  return true;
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
      if (std::string(script.name) == "start") {
        if (!runScript(state, script, script.name, cpu)) return;
        continue;
      }
      // A log no look has read, then the same log again.
      services.secureServer().forgetKeptLooks();
      if (!runScript(state, script, firstOf(script.name), cpu) || !runScript(state, script, script.name, cpu)) return;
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
      if ((round + k) % 2 == 0) {
        if (!runScript(state, kLongStart, kLongStart.name, cpu)) return;
        continue;
      }
      services.server().forgetKeptLooks();
      const bool measure = static_cast<bool>(std::ofstream("/proc/self/clear_refs") << "5");
      const long before = statusKiB("VmRSS:");
      if (!runScript(state, kLongRequests, firstOf(kLongRequests.name), cpu)) return;
      if (measure) longLineFirstLookKiB() = std::max(longLineFirstLookKiB(), statusKiB("VmHWM:") - before);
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

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

double medianOf(const std::vector<Cost>& runs, double (*part)(const Cost&)) {
  std::vector<double> values;
  for (const Cost& c : runs) values.push_back(part(c));
  return median(values);
}

double programOf(const Cost& c) { return c.program; }
double sandboxOf(const Cost& c) { return c.sandbox; }
double totalOf(const Cost& c) { return c.total(); }
double realOf(const Cost& c) { return c.real; }

// One judged figure: what it measures, its value less its start's, and its limit.
void printGoal(const std::string& what, double extra, double limit) {
  char limitText[16];
  std::snprintf(limitText, sizeof limitText, "< %g", limit);
  std::printf("%-72s %8.3f %8s %s\n", what.c_str(), extra, limitText, extra < limit ? "ok" : "OVER");
}

// The goals judged: each command's first look and its later ones (less a start), the long line's
// both counted and the program's alone.
struct Goal {
  std::string what;
  double limit;
};
std::vector<Goal> goals() {
  std::vector<Goal> all;
  for (const Script& s : scripts()) {
    if (std::string(s.name) == "start") continue;
    for (const char* look : {"first look", "later looks"})
      all.push_back({std::string(s.name) + ", " + look + ": 100,000 logged requests answered and printed (s)", 1});
  }
  for (const char* look : {"first look", "later looks"})
    all.push_back({std::string("requests, ") + look + ": one logged line of 64 MiB (both processes' CPU, s)", 1});
  all.push_back({"requests, later looks: one logged line of 64 MiB read (the program's CPU, s)", 0.5});
  return all;
}

// The figures, each beside its goal; false when a run failed (its figures FAILED, not judged).
bool printGoals() {
  auto& kept = costs();
  const char* head = "goal (CPU of the command: a run with it less a run without)";
  if (!failure().empty()) {
    std::printf("\n%-72s %8s %8s\n", head, "measured", "limit");
    for (const Goal& g : goals()) std::printf("%-72s %8s %6s%g FAILED\n", g.what.c_str(), "-", "< ", g.limit);
    std::printf("  %s\n", failure().c_str());
    return false;
  }
  std::printf("\n%-20s %14s %14s %14s %14s %6s\n", "script", "program CPU", "sandbox CPU", "CPU together", "real time",
              "runs");
  std::vector<std::string> rows;
  for (const Script& s : {scripts()[0], scripts()[1], scripts()[2], scripts()[3], kLongStart, kLongRequests}) {
    if (std::string(s.name).find("start") == std::string::npos) rows.push_back(firstOf(s.name));
    rows.push_back(s.name);
  }
  for (const std::string& name : rows) {
    const auto& runs = kept[name];
    if (runs.empty()) continue;
    std::printf("%-20s %13.3fs %13.3fs %13.3fs %13.3fs %6zu\n", name.c_str(), medianOf(runs, programOf),
                medianOf(runs, sandboxOf), medianOf(runs, totalOf), medianOf(runs, realOf), runs.size());
  }
  std::printf("\n%-72s %8s %8s\n", head, "measured", "limit");
  const double start = medianOf(kept["start"], totalOf);
  for (const Script& s : scripts()) {
    if (std::string(s.name) == "start" || kept["start"].empty()) continue;
    for (const bool first : {true, false}) {
      const auto& runs = kept[first ? firstOf(s.name) : s.name];
      if (runs.empty()) continue;
      printGoal(std::string(s.name) + ", " + (first ? "first look" : "later looks") +
                    ": 100,000 logged requests answered and printed (s)",
                medianOf(runs, totalOf) - start, 1);
    }
  }
  const auto& longStart = kept[kLongStart.name];
  if (!longStart.empty()) {
    for (const bool first : {true, false}) {
      const auto& runs = kept[first ? firstOf(kLongRequests.name) : kLongRequests.name];
      if (runs.empty()) continue;
      printGoal(std::string("requests, ") + (first ? "first look" : "later looks") +
                    ": one logged line of 64 MiB (both processes' CPU, s)",
                medianOf(runs, totalOf) - medianOf(longStart, totalOf), 1);
    }
    const auto& later = kept[kLongRequests.name];
    if (!later.empty())
      printGoal("requests, later looks: one logged line of 64 MiB read (the program's CPU, s)",
                medianOf(later, programOf) - medianOf(longStart, programOf), 0.5);
  }
  if (longLineFirstLookKiB() >= 0)
    std::printf("the long line's first look added %.0f MiB to the sandbox's resident size at its peak\n",
                static_cast<double>(longLineFirstLookKiB()) / 1024);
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
