#pragma once
// Runs a part of this benchmark program again, in a process of its own: for a figure that only a
// fresh process shows (the first draw after a start) and for the instructions of one call of a
// piece of work as valgrind's callgrind counts them (the load of the machine changes CPU time,
// not instructions).
//
// The program names its parts and hands its command line to runPartIfAsked first thing in main:
//
//   int main(int argc, char** argv) {
//     if (auto status = bench::runPartIfAsked(argc, argv, {{"first-draw", firstDraw},
//                                                         {"cipher-wrapper", bench::countedPart(encrypt)}}))
//       return *status;
//     ...
//   }
//
// runPart("first-draw") then answers what that part printed on standard output (freshCost the
// cost a part measured with printFreshCost: a draw after a start, its set-up left out), and
// countInstructionsPerCall(valgrind, "cipher-wrapper", 100) the instructions of one call of
// `encrypt`: the part runs under callgrind, which collects only inside countedCalls, where the
// work is called that many times after one call that warms it (its first-call costs, such as a
// lookup kept for the process, are not a call's). valgrind is a measuring tool installed by hand
// and no build dependency (bench::valgrindProgram finds it).
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench/ProgramRunner.h"

// The counted calls: callgrind is told to collect inside this function alone (a name of C
// linkage, so that the name it is told is the symbol's).
extern "C" [[gnu::noinline]] inline void velnoria_bench_counted_calls(const std::function<void()>* work, int calls) {
  for (int i = 0; i < calls; ++i) (*work)();
  asm volatile("" ::: "memory");  // the calls stay inside
}

namespace bench {

// A part run in a process of its own: its arguments (after its name) in, its exit status out; it
// prints its figures on standard output.
using Part = std::function<int(const std::vector<std::string>& args)>;

inline constexpr std::string_view kPartOption = "--bench-part=";

// When the command line names a part (--bench-part=NAME ARGUMENT...), runs it and answers its
// exit status (2 for a name the program does not have); nothing otherwise.
inline std::optional<int> runPartIfAsked(int argc, char** argv, const std::map<std::string, Part>& parts) {
  if (argc < 2 || std::string_view(argv[1]).rfind(kPartOption, 0) != 0) return std::nullopt;
  const auto part = parts.find(std::string(argv[1] + kPartOption.size()));
  if (part == parts.end()) return 2;
  return part->second(std::vector<std::string>(argv + 2, argv + argc));
}

// Calls `work` once, then the number of times the first of `args` says inside the counted calls;
// the exit status of a counted part (2 when the number is missing).
inline int runCounted(const std::function<void()>& work, const std::vector<std::string>& args) {
  const int calls = args.empty() ? 0 : std::atoi(args[0].c_str());
  if (calls <= 0) return 2;
  work();
  velnoria_bench_counted_calls(&work, calls);
  return 0;
}

// A part that makes what `work` needs when it runs (`make` gives the work) and counts its calls
// (runCounted): a process counting one side sets up nothing of the other.
inline Part countedPart(std::function<std::function<void()>()> make) {
  return [make = std::move(make)](const std::vector<std::string>& args) { return runCounted(make(), args); };
}

namespace detail {

// A temporary folder, removed with what it holds at the end.
class TemporaryFolder {
 public:
  TemporaryFolder() : path_(makeTemporaryFolder("velnoria-part")) {}
  ~TemporaryFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  bool made() const { return !path_.empty(); }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  std::string read(const std::string& name) const {
    std::ifstream in(file(name));
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  std::string path_;
};

// This program's own file.
inline std::string selfProgram() {
  char path[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
  return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

}  // namespace detail

// Runs part `name` of this program in a fresh process; what it printed on standard output when it
// ended with status 0, nothing otherwise (with what it printed on standard error in *failed, when
// given).
inline std::optional<std::string> runPart(const std::string& name, const std::vector<std::string>& args = {},
                                          std::string* failed = nullptr) {
  detail::TemporaryFolder folder;
  const std::string self = detail::selfProgram();
  if (!folder.made() || self.empty()) return std::nullopt;
  std::vector<std::string> command{self, std::string(kPartOption) + name};
  command.insert(command.end(), args.begin(), args.end());
  if (!detail::runIntoFiles(command, platform::Settings::childEnvironment(), folder.file("output.txt"),
                            folder.file("errors.txt"))) {
    if (failed) *failed = folder.read("errors.txt");
    return std::nullopt;
  }
  return folder.read("output.txt");
}

// The instructions of one call of the counted part `name` (a countedPart): the part run under
// callgrind (`valgrind` the path valgrindProgram gives) with `calls` counted calls, collecting
// inside them alone. Nothing when the part did not end with status 0 or callgrind counted nothing
// (why in *why, when given).
inline std::optional<double> countInstructionsPerCall(const std::string& valgrind, const std::string& name, int calls,
                                                      std::string* why = nullptr) {
  auto fail = [&](const std::string& reason) -> std::optional<double> {
    if (why) *why = reason;
    return std::nullopt;
  };
  detail::TemporaryFolder folder;
  const std::string self = detail::selfProgram();
  if (!folder.made() || self.empty()) return fail("no temporary folder, or this program's file not found");
  if (!detail::runIntoFiles({valgrind, "--tool=callgrind", "--toggle-collect=velnoria_bench_counted_calls*",
                             "--callgrind-out-file=/dev/null", "--log-file=" + folder.file("callgrind.log"), self,
                             std::string(kPartOption) + name, std::to_string(calls)},
                            platform::Settings::childEnvironment(), folder.file("output.txt"),
                            folder.file("errors.txt"))) {
    return fail("the part " + name + " did not end well under callgrind");
  }
  // The log ends with "==PID== Collected : N".
  std::istringstream log(folder.read("callgrind.log"));
  for (std::string line; std::getline(log, line);) {
    const auto at = line.find("Collected :");
    if (at == std::string::npos) continue;
    const double collected = std::strtod(line.c_str() + at + 11, nullptr);
    if (collected > 0) return collected / calls;
  }
  return fail("callgrind counted nothing in the part " + name);
}

// What one run of a piece of work cost the fresh process it ran in.
struct FreshCost {
  double cpuSeconds = 0;   // the whole process's CPU time (user and system) while it ran
  double residentKiB = 0;  // resident memory it added
  double pageFaults = 0;   // pages it touched first (minor faults)
};

namespace detail {

inline double processCpuSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

inline double residentKiB() {
  std::ifstream statm("/proc/self/statm");
  double size = 0, resident = 0;
  statm >> size >> resident;
  return resident * static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1024;
}

inline double minorFaults() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_minflt);
}

}  // namespace detail

// For a part: runs `work` once and prints what it cost for freshCost to read; the part's exit
// status (1, and nothing printed, when the work says it failed).
inline int printFreshCost(const std::function<bool()>& work) {
  const double faults = detail::minorFaults(), resident = detail::residentKiB(), cpu = detail::processCpuSeconds();
  if (!work()) return 1;
  const double cpuAfter = detail::processCpuSeconds(), faultsAfter = detail::minorFaults();
  std::printf("fresh-cost %.9f %.1f %.0f\n", cpuAfter - cpu, detail::residentKiB() - resident, faultsAfter - faults);
  return 0;
}

// Runs part `name` (one that prints with printFreshCost) in a fresh process and reads its cost;
// nothing when it failed (what it printed on standard error in *failed).
inline std::optional<FreshCost> freshCost(const std::string& name, std::string* failed = nullptr) {
  const auto output = runPart(name, {}, failed);
  if (!output) return std::nullopt;
  std::istringstream in(*output);
  FreshCost cost;
  for (std::string word; in >> word;) {
    if (word == "fresh-cost" && in >> cost.cpuSeconds >> cost.residentKiB >> cost.pageFaults) return cost;
  }
  if (failed) *failed = "the part printed no cost";
  return std::nullopt;
}

}  // namespace bench
