// The looks at the 100,000 keep-alives counted in instructions, as valgrind's callgrind counts
// them (the load of the machine changes CPU time, not instructions; without valgrind they are not
// counted), each process whole, less a run of the program that only starts:
//
//   the program    (RequestLog/instructions) `sandbox requests member` and `expect-request
//                  member cmdID=11` run by velnoria under callgrind (the sandbox in this process);
//                  the first beside the plain formatter of the same lines
//                  (PlainRequestFormatter.h, the bare side, one call counted in a process of its
//                  own), which must write the same lines
//   the sandbox    (RequestLog/sandbox-instructions) a process of its own (a part of this program)
//                  holds the keep-alives and runs under callgrind, counting from the moment its log
//                  is filled, while the program velnoria (not counted) runs each script on it:
//                  `sandbox requests` on a log no look has read and again, `expect-request` on a
//                  log no look has read; logging them under valgrind takes some minutes
//
// Goals: the first `sandbox requests`, both processes together, under 2,600 M; the program within
// 1.25 times the bare side; the sandbox's side of a first `expect-request` under 700 M.
#include <fstream>
#include <sstream>

#include "bench/PlainRequestFormatter.h"
#include "bench/RequestLogBench.h"
#include "bench/SelfRun.h"
// valgrind's header, where it is installed: the sandbox's part counts only once its log is filled
// and dumps what each script cost (without it, the part's instructions are not counted).
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define VELNORIA_HAVE_CALLGRIND_REQUESTS 1
#else
#define VELNORIA_HAVE_CALLGRIND_REQUESTS 0
#endif

namespace requestlog {
namespace {

// The instructions counted (M: millions; 0: not counted).
struct Instructions {
  // The program, each less a run that only starts, and the bare side.
  double programRequests = 0, programExpect = 0, bare = 0;
  // The sandbox's process while the program ran each script, less a run that only starts.
  double sandboxRequestsFirst = 0, sandboxRequestsLater = 0, sandboxExpectFirst = 0;
  std::string notCounted;        // why the program's were not counted
  std::string sandboxNotCounted;  // why the sandbox's were not
  std::string linesDiffer;       // where the bare side's lines are not the program's
};
Instructions& instructions() {
  static Instructions counted;
  return counted;
}

// The lines of the program's output that are lines of the log (dated).
std::string datedLines(const std::string& output) {
  std::string lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);)
    if (line.size() > 19 && line[4] == '-' && line[7] == '-' && line[13] == ':' && line[16] == ':') lines += line + "\n";
  return lines;
}

// The scripts the sandbox's part runs the program on, in order, each a dump of its own: whether
// the log's kept looks are dropped before it (a first look).
struct CountedScript {
  const char* script;
  bool first;
};
constexpr CountedScript kSandboxScripts[] = {
    {"start", false}, {"requests", true}, {"requests", false}, {"expect", true}};

// A part: sends the keep-alives (its arguments: how many, and the port of the member service's
// listener; the CA that listener's certificate stands on is VELNORIA_CA_FILE's).
int sendKeepAlivesPart(const std::vector<std::string>& args) {
  if (args.size() != 2) return 2;
  return sendKeepAlives(std::atoi(args[1].c_str()), platform::Settings::value("VELNORIA_CA_FILE"),
                        std::atoi(args[0].c_str()))
             ? 0
             : 1;
}

// A part: a sandbox of its own logs the keep-alives (100,000, or as many as its argument says),
// then, counted by callgrind from there on, the program velnoria runs each of kSandboxScripts on
// it, each run's instructions dumped as soon as the program has ended (before this process reads
// what it printed). The keep-alives come from a process of their own, which callgrind does not
// follow: under valgrind, which runs one thread at a time and each several times slower, the
// senders would take as long again as the sandbox takes to log them.
int runSandboxLooks(const std::vector<std::string>& args) {
  const int logged = args.empty() ? kLogged : std::atoi(args[0].c_str());
  sandbox::OperatorSandbox services;
  sandbox::ControlServer control{services};
  testsupport::applyClientSettings(services);
  bench::setProgramSettings(control.baseURL());
  {
    bench::detail::TemporaryFolder folder;
    if (!folder.made() ||
        !bench::detail::runIntoFiles({bench::detail::selfProgram(), std::string(bench::kPartOption) + "send-keep-alives",
                                      std::to_string(logged), std::to_string(services.secureServer().port())},
                                     platform::Settings::childEnvironment(), folder.file("output.txt"))) {
      std::fprintf(stderr, "the keep-alives were not all answered\n");
      return 1;
    }
  }
#if VELNORIA_HAVE_CALLGRIND_REQUESTS
  CALLGRIND_START_INSTRUMENTATION;
#endif
  for (const CountedScript& counted : kSandboxScripts) {
    const Script& script = scriptNamed(counted.script);
    if (counted.first) services.secureServer().forgetKeptLooks();
#if VELNORIA_HAVE_CALLGRIND_REQUESTS
    CALLGRIND_ZERO_STATS;
#endif
    std::string failed;
    const auto run = bench::runProgramScript(PROGRAM_RUN, VELNORIA_PROGRAM, script.text, &failed, [&] {
#if VELNORIA_HAVE_CALLGRIND_REQUESTS
      CALLGRIND_DUMP_STATS_AT(script.name);
#endif
    });
    // What the look shows names the count logged.
    std::string shows = script.shows;
    if (const std::size_t at = shows.find(std::to_string(kLogged)); at != std::string::npos)
      shows.replace(at, std::to_string(kLogged).size(), std::to_string(logged));
    if (!run || run->output.find(shows) == std::string::npos) {
      std::fprintf(stderr, "%s\n", bench::failedRun(std::string(script.name) + ": the program failed", run ? run->output : failed).c_str());
      return 1;
    }
  }
  return 0;
}

// The counts of the dumps of a callgrind output file `base` (base.1, base.2, ...), in order.
std::vector<double> dumpedCounts(const std::string& base) {
  std::vector<double> counts;
  for (int n = 1;; ++n) {
    std::ifstream file(base + "." + std::to_string(n));
    if (!file) break;
    double count = -1;
    for (std::string line; std::getline(file, line);) {
      if (line.rfind("summary:", 0) == 0 || line.rfind("totals:", 0) == 0) {
        count = std::strtod(line.c_str() + line.find(':') + 1, nullptr);
        break;
      }
    }
    counts.push_back(count);
  }
  return counts;
}

// The sandbox's side of each script, counted in the part under callgrind; false (and why) when
// they were not.
bool countSandboxLooks(const std::string& valgrind, Instructions& counted) {
  if (!VELNORIA_HAVE_CALLGRIND_REQUESTS) {
    counted.sandboxNotCounted = "valgrind's header was not there when log_bench was built";
    return false;
  }
  const bench::detail::TemporaryFolder folder;
  if (!folder.made()) {
    counted.sandboxNotCounted = "no temporary folder";
    return false;
  }
  const bool ran = bench::detail::runIntoFiles(
      {valgrind, "--tool=callgrind", "--instr-atstart=no", "--callgrind-out-file=" + folder.file("looks.out"),
       "--log-file=" + folder.file("callgrind.log"), bench::detail::selfProgram(),
       std::string(bench::kPartOption) + "sandbox-looks"},
      platform::Settings::childEnvironment(), folder.file("output.txt"), folder.file("errors.txt"));
  const auto counts = dumpedCounts(folder.file("looks.out"));
  const std::string errors = folder.read("errors.txt");
  if (!ran || counts.size() != std::size(kSandboxScripts) ||
      std::any_of(counts.begin(), counts.end(), [](double c) { return c < 0; })) {
    counted.sandboxNotCounted = "the sandbox's part did not end well under callgrind" + (errors.empty() ? "" : ": " + errors);
    return false;
  }
  const double start = counts[0];
  counted.sandboxRequestsFirst = counts[1] - start;
  counted.sandboxRequestsLater = counts[2] - start;
  counted.sandboxExpectFirst = counts[3] - start;
  return true;
}

void BM_RequestLogInstructions(benchmark::State& state) {
  Instructions& counted = instructions();
  const std::string valgrind = bench::valgrindProgram();
  if (valgrind.empty()) {
    counted.notCounted = "valgrind is not installed (apt-get install -y valgrind)";
    state.SkipWithError(counted.notCounted.c_str());
    return;
  }
  LoggedSandbox logged(state);
  if (!logged.filled) return;
  for (auto _ : state) {
    const auto began = std::chrono::steady_clock::now();
    std::string failed;
    // Each look on a log no look has read.
    auto count = [&](const char* name) {
      logged.services.secureServer().forgetKeptLooks();
      return bench::countProgramInstructions(valgrind, VELNORIA_PROGRAM, scriptNamed(name).text, &failed);
    };
    const auto requests = count("requests");
    const auto expect = requests ? count("expect") : std::nullopt;
    const auto start = expect ? count("start") : std::nullopt;
    std::string why;
    const auto bare = start ? bench::countInstructionsPerCall(valgrind, "plain-requests", 1, &why) : std::nullopt;
    if (!requests || !expect || !start || !bare) {
      counted.notCounted = !bare && start ? why : bench::failedRun("the program failed under callgrind", failed);
      state.SkipWithError(counted.notCounted.c_str());
      return;
    }
    counted.programRequests = requests->instructions - start->instructions;
    counted.programExpect = expect->instructions - start->instructions;
    counted.bare = *bare;
    // The same lines, or the figures compare other work (the part writes them twice: a call that
    // warms it, then the counted one).
    const auto plain = bench::runPart("plain-requests", {"1"});
    const std::string ours = datedLines(requests->output) + datedLines(requests->output);
    const std::string theirs = plain ? datedLines(*plain) : std::string();
    if (ours != theirs) {
      std::size_t at = 0;
      while (at < ours.size() && at < theirs.size() && ours[at] == theirs[at]) ++at;
      const std::size_t from = ours.rfind('\n', at) == std::string::npos ? 0 : ours.rfind('\n', at) + 1;
      counted.linesDiffer = "the program's line:\n  " + ours.substr(from, ours.find('\n', from) - from) +
                            "\nthe plain formatter's:\n  " + theirs.substr(from, theirs.find('\n', from) - from);
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
  }
}
BENCHMARK(BM_RequestLogInstructions)
    ->Name("RequestLog/instructions")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The sandbox's side, a benchmark of its own: its part logs the keep-alives under valgrind, which
// takes minutes.
void BM_RequestLogSandboxInstructions(benchmark::State& state) {
  Instructions& counted = instructions();
  const std::string valgrind = bench::valgrindProgram();
  if (valgrind.empty()) {
    counted.sandboxNotCounted = "valgrind is not installed (apt-get install -y valgrind)";
    state.SkipWithError(counted.sandboxNotCounted.c_str());
    return;
  }
  for (auto _ : state) {
    const auto began = std::chrono::steady_clock::now();
    if (!countSandboxLooks(valgrind, counted)) {
      state.SkipWithError(counted.sandboxNotCounted.c_str());
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
  }
}
BENCHMARK(BM_RequestLogSandboxInstructions)
    ->Name("RequestLog/sandbox-instructions")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void printMillions(const char* what, double instructions) { std::printf("%-72s %8.0f\n", what, instructions / 1e6); }

}  // namespace

bench::Part plainRequestsPart() {
  return bench::countedPart([]() -> std::function<void()> { return [] { (void)plainLook(); }; });
}

bench::Part sandboxLooksPart() { return runSandboxLooks; }

bench::Part keepAliveSenderPart() { return sendKeepAlivesPart; }

// The instructions beside their goals.
void printInstructions() {
  const Instructions& c = instructions();
  std::printf("\n%-72s %8s %8s\n", "instructions (callgrind), 100,000 logged keep-alives, less a start", "M", "");
  const bool program = c.programRequests > 0 && c.bare > 0;
  if (program) {
    printMillions("the program: sandbox requests member", c.programRequests);
    printMillions("the program: expect-request member cmdID=11", c.programExpect);
    printMillions("the plain formatter of the lines of sandbox requests (bare)", c.bare);
    printGoal("the program's sandbox requests beside the plain formatter (ratio)", c.programRequests / c.bare, 1.25);
    if (!c.linesDiffer.empty())
      std::printf("  the lines differ, so the ratio compares other work:\n%s\n", c.linesDiffer.c_str());
  } else {
    std::printf("  the program's not counted: %s\n", c.notCounted.empty() ? "not run" : c.notCounted.c_str());
  }
  const bool sandbox = c.sandboxRequestsFirst > 0;
  if (sandbox) {
    printMillions("the sandbox: sandbox requests, first look", c.sandboxRequestsFirst);
    printMillions("the sandbox: sandbox requests, a later look", c.sandboxRequestsLater);
    printMillions("the sandbox: expect-request, first look", c.sandboxExpectFirst);
    printGoal("the sandbox: expect-request, first look (M)", c.sandboxExpectFirst / 1e6, 700);
  } else {
    std::printf("  the sandbox's not counted: %s\n",
                c.sandboxNotCounted.empty() ? "not run" : c.sandboxNotCounted.c_str());
  }
  if (program && sandbox) {
    printMillions("both: expect-request, first look", c.programExpect + c.sandboxExpectFirst);
    printGoal("both: sandbox requests, first look (M)", (c.programRequests + c.sandboxRequestsFirst) / 1e6, 2600);
  }
}

}  // namespace requestlog
