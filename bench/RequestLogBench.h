#pragma once
// What the parts of log_bench share (RequestLogBench.cpp lists them): the sandbox that logs a
// member's keep-alives, the console scripts the program velnoria runs on it, each run's cost kept
// by the script's name, and the printing of a figure beside its goal.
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
#include "bench/SelfRun.h"
#include "sandbox/ControlServer.h"
#include "sandbox/OperatorSandbox.h"
#include "sandbox/TestCA.h"
#include "tests/support/ClientSettings.h"

namespace requestlog {

// The member's keep-alives the sandbox of the looks holds: one every 300 s for about a year of the
// application's clock.
constexpr int kLogged = 100000;

// A keep-alive as the member SDK sends it (the session unknown to the sandbox, which answers it
// at once).
inline std::string keepAlive(int sequence) {
  char body[512];
  std::snprintf(body, sizeof body,
                R"({"protocolVersion":"3.0","sequenceNo":%d,"platformVersion":1,"isCompressed":0,"businessType":68,)"
                R"("clientVersion":"9.30.0","cmdID":11,"userID":10001,"sessionID":"D293EF6A41C0B7E5%016d",)"
                R"("peerID":"A0B1C2D3E4F5G6H7","deviceModel":"iPhone8,1","timeStamp":%d})",
                sequence, sequence, 1767225600 + 300 * sequence);
  return body;
}

// Sends `count` keep-alives to the member service listening on `port` (HTTPS, its CA in
// `caFile`) over a few connections of their own.
inline bool sendKeepAlives(int port, const std::string& caFile, int count) {
  constexpr int kSenders = 4;
  std::atomic<int> next{0}, failed{0};
  std::vector<std::thread> senders;
  for (int s = 0; s < kSenders; ++s) {
    senders.emplace_back([&] {
      httplib::SSLClient client("127.0.0.1", port);
      client.set_ca_cert_path(caFile.c_str());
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

inline bool logKeepAlives(sandbox::OperatorSandbox& services, int count) {
  return sendKeepAlives(services.secureServer().port(), sandbox::TestCA::instance().caFile(), count);
}

inline double processCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Cost {
  double program = 0;  // the program's CPU (s)
  double sandbox = 0;  // this process's CPU meanwhile (s)
  double real = 0;     // the run's real time (s)
  double peakKiB = 0;  // the program's peak resident size
  double total() const { return program + sandbox; }
};

struct Script {
  const char* name;
  std::string text;
  const char* shows;  // what its output holds when the command did its work
};

// The scripts run on the sandbox of 100,000 keep-alives: a run that only starts, and the three
// looks.
inline const std::vector<Script>& scripts() {
  static const std::vector<Script> kScripts = {
      {"start", "quit\n", ""},
      {"log", "sandbox log member\nquit\n", "ok: 100000 requests\n"},
      {"requests", "sandbox requests member\nquit\n", "ok: 100000 requests to member\n"},
      {"expect", "expect-request member cmdID=11\nquit\n", "ok: the sandbox received member POST /"},
  };
  return kScripts;
}
inline const Script& scriptNamed(const std::string& name) {
  for (const Script& s : scripts())
    if (name == s.name) return s;
  return scripts().front();
}

// The costs of each script's runs, by the script's name and "first" for a first look.
inline std::map<std::string, std::vector<Cost>>& costs() {
  static std::map<std::string, std::vector<Cost>> kept;
  return kept;
}
inline std::string firstOf(const std::string& name) { return name + " first"; }

// Why a run failed, with the program's last lines; empty while none did. A failed run's figures
// are printed as FAILED, never judged, and log_bench ends with status 1.
inline std::string& failure() {
  static std::string why;
  return why;
}

inline long statusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  return -1;
}

// Runs `script` once, its cost kept under `as`; false (and why, in failure()) when it failed.
inline bool runScript(benchmark::State& state, const Script& script, const std::string& as, double& cpu) {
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
  cost.peakKiB = run->peakKiB;
  costs()[as].push_back(cost);
  cpu += cost.total();
  return true;
}

// A sandbox with its control path, named to the program, that has logged the 100,000 keep-alives;
// when they were not all answered, the benchmark is skipped with why.
struct LoggedSandbox {
  sandbox::OperatorSandbox services;
  sandbox::ControlServer control{services};
  bool filled = false;

  explicit LoggedSandbox(benchmark::State& state) {
    testsupport::applyClientSettings(services);
    bench::setProgramSettings(control.baseURL());
    if ((filled = logKeepAlives(services, kLogged))) return;
    failure() = "the keep-alives were not all answered";
    state.SkipWithError(failure().c_str());
  }
};

inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

inline double medianOf(const std::vector<Cost>& runs, double (*part)(const Cost&)) {
  std::vector<double> values;
  for (const Cost& c : runs) values.push_back(part(c));
  return median(values);
}

inline double programOf(const Cost& c) { return c.program; }
inline double sandboxOf(const Cost& c) { return c.sandbox; }
inline double totalOf(const Cost& c) { return c.total(); }
inline double realOf(const Cost& c) { return c.real; }
inline double peakOf(const Cost& c) { return c.peakKiB; }

// One judged figure: what it measures, its value, and its limit (a large one, such as millions of
// instructions, in whole units).
inline void printGoal(const std::string& what, double value, double limit) {
  char limitText[16];
  std::snprintf(limitText, sizeof limitText, "< %g", limit);
  std::printf(limit >= 100 ? "%-72s %8.0f %8s %s\n" : "%-72s %8.3f %8s %s\n", what.c_str(), value, limitText,
              value < limit ? "ok" : "OVER");
}

// The same for a figure of a run that failed: not judged.
inline void printFailedGoal(const std::string& what, double limit) {
  std::printf("%-72s %8s %6s%g FAILED\n", what.c_str(), "-", "< ", limit);
}

// A row of the CPU table: the medians of the runs kept under `name`.
inline void printCostRow(const std::string& name) {
  const auto& runs = costs()[name];
  if (runs.empty()) return;
  std::printf("%-20s %13.3fs %13.3fs %13.3fs %13.3fs %6zu\n", name.c_str(), medianOf(runs, programOf),
              medianOf(runs, sandboxOf), medianOf(runs, totalOf), medianOf(runs, realOf), runs.size());
}

inline void printCostHead() {
  std::printf("\n%-20s %14s %14s %14s %14s %6s\n", "script", "program CPU", "sandbox CPU", "CPU together", "real time",
              "runs");
}

inline constexpr const char* kGoalHead = "goal (CPU of the command: a run with it less a run without)";

// Each measurement's figures beside their goals (its file's opening says what it measures);
// printLooks is false when a run failed, its figures FAILED, not judged.
bool printLooks();          // RequestLogLooks.cpp
void printLongLine();       // RequestLogLongLine.cpp
void printInstructions();   // RequestLogInstructions.cpp
void printLargeBodies();    // RequestLogLargeBodies.cpp

// The parts log_bench runs in processes of their own (RequestLogInstructions.cpp): the bare side's
// look, counted; the sandbox whose looks are counted; and the sender of its keep-alives.
bench::Part plainRequestsPart();
bench::Part sandboxLooksPart();
bench::Part keepAliveSenderPart();

}  // namespace requestlog
