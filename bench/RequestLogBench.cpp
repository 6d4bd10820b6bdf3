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
// The same 100,000 requests counted in instructions, as valgrind's callgrind counts them (the load
// of the machine changes CPU time, not instructions; without valgrind they are not counted):
//
//   the program    `sandbox requests member` run by velnoria, less a run that only starts,
//                  beside a plain formatter written here (the bare side) that reads the same look
//                  from the sandbox and writes the same lines; goal: within 1.5 times. The
//                  program prints as it reads: its peak resident size above a run that only
//                  starts is held under 20 MiB.
//   the sandbox    its first look beside a later one at the same log, each the control path's
//                  making of the look (the handler and the stream that writes it), in a process
//                  of its own; goal: within 2 times.
//
// Large bodies, each in a sandbox of its own: one body of 60 MiB of each shape (JSON of CJK text,
// an array of numbers, an object of a million members, a form of a million items), and a first
// `sandbox requests` and a first `expect-request` of a field past what a look keeps of it: each
// adds less than 64 MiB to the sandbox's peak resident size over what it was once the body was
// logged, and costs less than 1 s of CPU, the program's and the sandbox's together, less a run
// that only starts.
//
//   build/bench/log_bench
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <malloc.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <atomic>
#include <charconv>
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
// valgrind's header, where it is installed: a part then has callgrind follow it only once its log
// is filled (without it the part is followed from its start, slower, to the same counts).
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define VELNORIA_START_COUNTING() CALLGRIND_START_INSTRUMENTATION
#else
#define VELNORIA_START_COUNTING() (void)0
#endif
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
  double peakKiB = 0;  // the program's peak resident size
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

// What the last later look of each script printed (the instructions' check reads it).
std::map<std::string, std::string>& lastOutput() {
  static std::map<std::string, std::string> kept;
  return kept;
}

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
  cost.peakKiB = run->peakKiB;
  costs()[as].push_back(cost);
  if (as == script.name) lastOutput()[as] = run->output;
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

void BM_RequestLog(benchmark::State& state) {
  LoggedSandbox logged(state);
  if (!logged.filled) return;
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
      logged.services.secureServer().forgetKeptLooks();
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

// ---------------------------------------------------------------- instructions

// The look `sandbox requests member` asks the control path for.
const char* kRequestsLook = "/requests?service=member&fields=all&most=65536";

// A plain formatter of the lines `sandbox requests` prints, from the same look at the log: each
// line split at its tabs, its items and fields decoded, a value named as a secret masked, the
// date by the C library, each line written as it is made. What a look at a long run's log costs
// at least.
class PlainFormatter {
 public:
  explicit PlainFormatter(std::FILE* out) : out_(out) {}
  ~PlainFormatter() { flush(); }

  // The look's text as it comes, in pieces.
  void take(const char* data, std::size_t length) {
    pending_.append(data, length);
    std::size_t start = 0;
    for (std::size_t end; (end = pending_.find('\n', start)) != std::string::npos; start = end + 1) {
      if (head_) head_ = false;
      else line(std::string_view(pending_).substr(start, end - start));
    }
    pending_.erase(0, start);
  }

 private:
  // Appends an item with its escapes (\t, \n, \r, \\) read.
  static void appendUnescaped(std::string& out, std::string_view item) {
    for (std::size_t i = 0; i < item.size(); ++i) {
      if (item[i] != '\\' || i + 1 == item.size()) {
        out += item[i];
        continue;
      }
      const char e = item[++i];
      out += e == 't' ? '\t' : e == 'n' ? '\n' : e == 'r' ? '\r' : e;
    }
  }
  static int hex(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }
  static void decode(std::string_view text, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
      const std::size_t percent = std::min(text.find('%', i), text.size());
      out.append(text.data() + i, percent - i);
      if ((i = percent) + 2 >= text.size()) {
        out.append(text.substr(i));
        break;
      }
      out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    }
  }
  bool secret(std::string_view name) {
    lower_.assign(name);
    for (char& c : lower_) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* word : {"session", "sessen", "passw", "pwd", "psw", "token", "key", "secret"})
      if (lower_.find(word) != std::string::npos) return true;
    return false;
  }
  static bool startsCharacter(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }
  // Appends at most `most` bytes of a text, cut between characters, on one line.
  static void appendShown(std::string& out, std::string_view text, std::size_t most) {
    const bool cut = text.size() > most;
    if (cut) {
      std::size_t end = most;
      while (end > 0 && !startsCharacter(text[end])) --end;
      text = text.substr(0, end);
    }
    const std::size_t from = out.size();
    out.append(text);
    for (std::size_t i = from; i < out.size(); ++i)
      if (out[i] == '\n' || out[i] == '\r' || out[i] == '\t') out[i] = ' ';
    if (cut) out += "…";
  }
  // Appends a secret's first 4 characters and "***" ("***" alone for 4 or fewer).
  static void appendMasked(std::string& out, std::string_view value, std::size_t most) {
    std::size_t characters = 0, fourth = value.size();
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (!startsCharacter(value[i])) continue;
      if (++characters == 5) fourth = i;
    }
    if (value.empty()) return;
    if (characters <= 4) out += "***";
    else appendShown(out, std::string(value.substr(0, fourth)) + "***", most);
  }

  void line(std::string_view text) {
    std::array<std::string_view, 10> items;
    std::size_t count = 0;
    for (std::size_t start = 0; count < items.size();) {
      const std::size_t tab = text.find('\t', start);
      items[count++] = text.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
      if (tab == std::string_view::npos) break;
      start = tab + 1;
    }
    if (count < 9) return;
    std::string& out = written_;
    double seconds = 0;
    std::from_chars(items[8].data(), items[8].data() + items[8].size(), seconds);
    const std::time_t when = static_cast<std::time_t>(std::floor(seconds));
    std::tm local{};
    ::localtime_r(&when, &local);
    char date[32];
    out.append(date, std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &local));
    out += ' ';
    appendUnescaped(out, items[0]);
    out += '#';
    out += items[7];
    out += ' ';
    appendUnescaped(out, items[1]);
    out += ' ';
    appendUnescaped(out, items[2]);
    if (items[3] != "0") {
      out += " (";
      out += items[3];
      out += " bytes";
      const std::string_view fields = items[6];
      bool first = true;
      for (std::size_t start = 0; start < fields.size();) {
        std::size_t end = fields.find('&', start);
        if (end == std::string_view::npos) end = fields.size();
        const std::string_view pair = fields.substr(start, end - start);
        const std::size_t equals = pair.find('=');
        decode(pair.substr(0, equals), name_);
        decode(pair.substr(equals + 1), value_);
        out += first ? ": " : ", ";
        first = false;
        appendShown(out, name_, 60);
        out += '=';
        if (secret(name_)) appendMasked(out, value_, 60);
        else appendShown(out, value_, 60);
        start = end + 1;
      }
      out += ')';
    }
    out += " → ";
    out += items[4];
    if (items[4] != "0" && !items[5].empty()) {
      out += ' ';
      answer_.clear();
      appendUnescaped(answer_, items[5]);
      appendShown(out, answer_, 80);
    }
    out += '\n';
    if (written_.size() >= 64 * 1024) flush();
  }
  void flush() {
    std::fwrite(written_.data(), 1, written_.size(), out_);
    written_.clear();
  }

  std::FILE* out_;
  std::string pending_, written_, name_, value_, answer_, lower_;
  bool head_ = true;
};

// The plain formatter's look at the sandbox that VELNORIA_SANDBOX_CONTROL_URL names, its lines on
// standard output; false when the look failed.
bool plainLook() {
  const std::string url = platform::Settings::value("VELNORIA_SANDBOX_CONTROL_URL");
  httplib::Client client(url);
  client.set_read_timeout(60, 0);
  PlainFormatter formatter(stdout);
  const auto res = client.Get(kRequestsLook, [&](const char* data, std::size_t length) {
    formatter.take(data, length);
    return true;
  });
  return res && res->status == 200;
}

// Between the sandbox's first look and its later one (a part's callgrind dumps what it counted
// here).
extern "C" [[gnu::noinline]] void velnoria_bench_between_looks() { asm volatile("" ::: "memory"); }

// The keep-alives the sandbox's part logs: a look costs the same for each logged request, and
// filling a log under valgrind takes long.
constexpr int kLoggedForTheSandbox = 20000;

// A part: a sandbox of its own holds the keep-alives (the count its argument gives), then its
// control path is looked at twice (the look `sandbox requests member` asks for, read by this process and dropped): a first
// look, then a later one.
int sandboxLooks(const std::vector<std::string>& args) {
  sandbox::OperatorSandbox services;
  sandbox::ControlServer control{services};
  testsupport::applyClientSettings(services);
  if (!logKeepAlives(services, args.empty() ? kLogged : std::atoi(args[0].c_str()))) return 1;
  VELNORIA_START_COUNTING();
  httplib::Client client(control.baseURL());
  client.set_read_timeout(600, 0);
  auto look = [&] {
    std::size_t bytes = 0;
    const auto res = client.Get(kRequestsLook, [&](const char*, std::size_t length) {
      bytes += length;
      return true;
    });
    return res && res->status == 200 && bytes > 0;
  };
  if (!look()) return 1;
  velnoria_bench_between_looks();
  return look() ? 0 : 1;
}

#if __has_include(<valgrind/callgrind.h>)
constexpr bool kCountsFromStart = false;
#else
constexpr bool kCountsFromStart = true;
#endif

// The instructions counted, each a whole or a difference (0: not counted).
struct Instructions {
  double program = 0, start = 0, bare = 0, sandboxFirst = 0, sandboxLater = 0;
  std::string notCounted;      // why, when they were not counted
  std::string linesDiffer;     // where the bare side's lines are not the program's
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

// The collected counts of the callgrind files in `folder` whose names start with `prefix`, each a
// dump: by its number ("" the last, at the end).
std::map<std::string, double> dumpedCounts(const std::string& folder, const std::string& prefix) {
  std::map<std::string, double> counts;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) != 0) continue;
    std::ifstream file(entry.path());
    for (std::string line; std::getline(file, line);) {
      if (line.rfind("summary:", 0) == 0 || line.rfind("totals:", 0) == 0) {
        counts[name.substr(prefix.size())] = std::strtod(line.c_str() + line.find(':') + 1, nullptr);
        break;
      }
    }
  }
  return counts;
}

// The sandbox's first and later looks, counted in a part of this program under callgrind: only in
// the control path's handler of the look and in the stream that makes its text.
bool countSandboxLooks(const std::string& valgrind, Instructions& counted) {
  const std::string folder = bench::makeTemporaryFolder("velnoria-looks");
  if (folder.empty()) return false;
  const bool ran = bench::detail::runIntoFiles(
      {valgrind, "--tool=callgrind", "--instr-atstart=" + std::string(kCountsFromStart ? "yes" : "no"),
       "--toggle-collect=sandbox::BodyStream::next*",
       "--toggle-collect=sandbox::ControlServer::requestLog(sandbox::RecordedRequest const&)",
       "--dump-before=velnoria_bench_between_looks", "--callgrind-out-file=" + folder + "/looks.out",
       "--log-file=" + folder + "/callgrind.log", bench::detail::selfProgram(),
       std::string(bench::kPartOption) + "sandbox-looks", std::to_string(kLoggedForTheSandbox)},
      platform::Settings::childEnvironment(), folder + "/output.txt", folder + "/errors.txt");
  const auto counts = dumpedCounts(folder, "looks.out");
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  // The dump before the later look holds the first; the last, at the end, the later one.
  if (!ran || counts.size() != 2) {
    counted.notCounted = "the sandbox's looks were not counted";
    return false;
  }
  counted.sandboxFirst = counts.begin()->first.empty() ? counts.rbegin()->second : counts.begin()->second;
  counted.sandboxLater = counts.begin()->first.empty() ? counts.begin()->second : counts.rbegin()->second;
  return true;
}

void BM_RequestLogInstructions(benchmark::State& state) {
  Instructions& counted = instructions();
  counted = Instructions{};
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
    const auto program = bench::countProgramInstructions(valgrind, VELNORIA_PROGRAM, scripts()[2].text, &failed);
    const auto start = program ? bench::countProgramInstructions(valgrind, VELNORIA_PROGRAM, scripts()[0].text, &failed)
                               : std::nullopt;
    std::string why;
    const auto bare = start ? bench::countInstructionsPerCall(valgrind, "plain-requests", 1, &why) : std::nullopt;
    if (!program || !start || !bare) {
      counted.notCounted = !bare && start ? why : bench::failedRun("the program failed under callgrind", failed);
      state.SkipWithError(counted.notCounted.c_str());
      return;
    }
    counted.program = program->instructions;
    counted.start = start->instructions;
    counted.bare = *bare;
    // The same lines, or the figures compare other work (the part writes them twice: a call that
    // warms it, then the counted one).
    const auto plain = bench::runPart("plain-requests", {"1"});
    const std::string ours = datedLines(program->output) + datedLines(program->output);
    const std::string theirs = plain ? datedLines(*plain) : std::string();
    if (ours != theirs) {
      std::size_t at = 0;
      while (at < ours.size() && at < theirs.size() && ours[at] == theirs[at]) ++at;
      const std::size_t from = ours.rfind('\n', at) == std::string::npos ? 0 : ours.rfind('\n', at) + 1;
      counted.linesDiffer = "the program's line:\n  " + ours.substr(from, ours.find('\n', from) - from) +
                            "\nthe plain formatter's:\n  " + theirs.substr(from, theirs.find('\n', from) - from);
    }
    (void)countSandboxLooks(valgrind, counted);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
  }
}
BENCHMARK(BM_RequestLogInstructions)
    ->Name("RequestLog/instructions")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// ---------------------------------------------------------------- large bodies

constexpr std::size_t kLargeBody = 60u << 20;

struct LargeBody {
  const char* shape;
  const char* contentType;
  std::string body;
  std::string field;  // a field expect-request looks for, past what a look keeps, and its value
};

// A field's name and value of the million members' and items' shapes.
std::string largeName(std::size_t i) {
  char name[16];
  std::snprintf(name, sizeof name, "m%07zu", i);
  return name;
}
std::string largeValue(std::size_t i) {
  std::string value = "v" + std::to_string(i);
  value.resize(44, 'x');
  return value;
}

LargeBody largeBody(int shape) {
  LargeBody b;
  b.body.reserve(kLargeBody + 64);
  if (shape == 0) {
    b.shape = "JSON of CJK text";
    b.contentType = "application/json";
    b.body = R"({"title":"标题","content":")";
    while (b.body.size() + 3 < kLargeBody - 2) b.body += "晚上掉线";
    b.body += "\"}";
    b.field = "title=标题";
  } else if (shape == 1) {
    b.shape = "JSON array of numbers";
    b.contentType = "application/json";
    b.body = "[";
    std::size_t count = 0;
    while (b.body.size() + 4 < kLargeBody) {
      b.body += "0,";
      ++count;
    }
    b.body += "7]";
    b.field = std::to_string(count) + "=7";
  } else {
    const bool json = shape == 2;
    b.shape = json ? "JSON object of a million members" : "form of a million items";
    b.contentType = json ? "application/json" : "application/x-www-form-urlencoded";
    b.body = json ? "{" : "";
    std::size_t i = 0;
    for (; b.body.size() + 64 < kLargeBody && i < 1000000; ++i) {
      if (i > 0) b.body += json ? "," : "&";
      b.body += json ? "\"" + largeName(i) + "\":\"" + largeValue(i) + "\"" : largeName(i) + "=" + largeValue(i);
    }
    if (json) b.body += "}";
    b.field = largeName(i - 1) + "=" + largeValue(i - 1);
  }
  return b;
}

struct LargeLook {
  std::string shape, command;
  Cost cost;               // less a start's
  double peakAddedKiB = -1;  // the sandbox's peak resident size over what it was before the look
};
std::vector<LargeLook>& largeLooks() {
  static std::vector<LargeLook> kept;
  return kept;
}

void BM_RequestLogLargeBodies(benchmark::State& state) {
  for (auto _ : state) {
    double cpu = 0;
    for (int shape = 0; shape < 4; ++shape) {
      sandbox::OperatorSandbox services;
      sandbox::ControlServer control{services};
      testsupport::applyClientSettings(services);
      bench::setProgramSettings(control.baseURL());
      LargeBody b = largeBody(shape);
      {
        httplib::Client client("127.0.0.1", services.server().port());
        client.set_write_timeout(120, 0);
        client.set_read_timeout(120, 0);
        if (!client.Post("/large", b.body, b.contentType)) {
          failure() = std::string("the large body was not answered: ") + b.shape;
          state.SkipWithError(failure().c_str());
          return;
        }
      }
      b.body = std::string();
      const Script start{"large start", "quit\n", ""};
      if (!runScript(state, start, start.name, cpu)) return;
      const Cost started = costs()[start.name].back();
      const std::vector<Script> looks = {
          {"requests", "sandbox requests portal /large\nquit\n", "ok: 1 request to portal /large\n"},
          {"expect-request", "expect-request portal /large " + b.field + "\nquit\n", "ok: the sandbox received portal POST /large"},
      };
      for (const Script& look : looks) {
        // A first look, at a log no look has read; the memory freed before it handed back, so that
        // what the look takes shows as a peak above what is resident before it.
        services.server().forgetKeptLooks();
        ::malloc_trim(0);
        const bool measure = static_cast<bool>(std::ofstream("/proc/self/clear_refs") << "5");
        const long before = statusKiB("VmRSS:");
        const std::string as = std::string("large ") + look.name;
        if (!runScript(state, look, as, cpu)) return;
        LargeLook seen{b.shape, look.name, costs()[as].back(), -1};
        seen.cost.program -= started.program;
        seen.cost.sandbox -= started.sandbox;
        if (measure) seen.peakAddedKiB = static_cast<double>(statusKiB("VmHWM:") - before);
        largeLooks().push_back(seen);
      }
    }
    state.SetIterationTime(cpu);
  }
}
BENCHMARK(BM_RequestLogLargeBodies)
    ->Name("RequestLog/large-bodies")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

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
double peakOf(const Cost& c) { return c.peakKiB; }

// One judged figure: what it measures, its value less its start's, and its limit.
void printGoal(const std::string& what, double extra, double limit) {
  char limitText[16];
  std::snprintf(limitText, sizeof limitText, "< %g", limit);
  std::printf("%-72s %8.3f %8s %s\n", what.c_str(), extra, limitText, extra < limit ? "ok" : "OVER");
}

// The instructions beside their goals.
void printInstructions() {
  const Instructions& c = instructions();
  std::printf("\n%-72s %8s %8s\n", "instructions (callgrind), 100,000 logged keep-alives", "M", "");
  if (c.program <= 0 || c.bare <= 0) {
    std::printf("  not counted: %s\n", c.notCounted.empty() ? "not run" : c.notCounted.c_str());
    return;
  }
  const double program = c.program - c.start;
  std::printf("%-72s %8.0f\n", "the program: sandbox requests member, less a run that only starts", program / 1e6);
  std::printf("%-72s %8.0f\n", "the plain formatter of the same lines (bare)", c.bare / 1e6);
  printGoal("the program beside the plain formatter (ratio)", program / c.bare, 1.5);
  if (!c.linesDiffer.empty()) std::printf("  the lines differ, so the ratio compares other work:\n%s\n", c.linesDiffer.c_str());
  if (c.sandboxFirst <= 0 || c.sandboxLater <= 0) {
    std::printf("  the sandbox's looks not counted: %s\n", c.notCounted.c_str());
    return;
  }
  std::printf("%-72s %8.0f\n", "the sandbox: its first look", c.sandboxFirst / 1e6);
  std::printf("%-72s %8.0f\n", "the sandbox: a later look", c.sandboxLater / 1e6);
  printGoal("the sandbox's first look beside a later one (ratio)", c.sandboxFirst / c.sandboxLater, 2);
}

// The large bodies' first looks beside their goals.
void printLargeLooks() {
  if (largeLooks().empty()) return;
  std::printf("\n%-52s %-15s %9s %9s %9s %9s\n", "one body of 60 MiB (first look, less a start)", "command", "program",
              "sandbox", "together", "peak +MiB");
  for (const LargeLook& l : largeLooks()) {
    std::printf("%-52s %-15s %8.3fs %8.3fs %8.3fs %9.0f %s\n", l.shape.c_str(), l.command.c_str(), l.cost.program,
                l.cost.sandbox, l.cost.total(), l.peakAddedKiB / 1024,
                l.cost.total() < 1 && l.peakAddedKiB >= 0 && l.peakAddedKiB < 64 * 1024 ? "ok" : "OVER");
  }
  std::printf("(goals: under 1 s of CPU together, under 64 MiB added to the sandbox's peak)\n");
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
  const auto& requestRuns = kept["requests"];
  if (!requestRuns.empty() && !kept["start"].empty()) {
    const double added = (medianOf(requestRuns, peakOf) - medianOf(kept["start"], peakOf)) / 1024;
    printGoal("requests: the program's peak above a run that only starts (MiB)", added, 20);
  }
  printInstructions();
  printLargeLooks();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (auto status = bench::runPartIfAsked(
          argc, argv,
          {{"plain-requests", bench::countedPart([]() -> std::function<void()> { return [] { (void)plainLook(); }; })},
           {"sandbox-looks", sandboxLooks}}))
    return *status;
  if (!bench::temporaryFolderUsable()) return 1;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  const bool allRan = printGoals();
  benchmark::Shutdown();
  return allRan ? 0 : 1;
}
