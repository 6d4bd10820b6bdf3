// Large bodies, each in a sandbox of its own: one body of 60 MiB of each shape (JSON of CJK text,
// an array of numbers, an object of a million members, a form of a million items), and a first
// `sandbox requests` and a first `expect-request` of a field past what a look keeps of it: each
// adds less than 64 MiB to the sandbox's peak resident size over what it was once the body was
// logged, and costs less than 1 s of CPU, the program's and the sandbox's together, less a run
// that only starts.
#include <malloc.h>

#include "bench/RequestLogBench.h"

namespace requestlog {
namespace {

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

}  // namespace

// The large bodies' first looks beside their goals.
void printLargeBodies() {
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

}  // namespace requestlog
