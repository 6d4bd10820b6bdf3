#pragma once
// Runs the program velnoria with a console script as a process of its own, in a fresh home
// folder, and answers what it cost: its CPU time and peak resident memory, or the instructions it
// ran as callgrind counts them.
//
// For its CPU and peak the program is started through program_run (ProgramRun.cpp), so that its
// peak resident memory is its own: a child started straight from a benchmark would carry the
// benchmark's peak into its count. Its instructions are counted under valgrind's callgrind, a
// measuring tool installed by hand and no build dependency (`apt-get install -y valgrind`): the
// load of the machine changes CPU time, not instructions. The program is given this process's
// settings (platform::Settings, the sandbox's client settings among them) in its environment, and
// is killed when it has not ended within half an hour.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench/TemporaryFolder.h"
#include "platform/home/Settings.h"
#include "tests/support/ChildWait.h"

namespace bench {

struct ProgramCost {
  double userSeconds = 0;
  double systemSeconds = 0;
  double cpuSeconds = 0;  // user and system
  double peakKiB = 0;     // peak resident memory
  std::string output;     // what it printed (standard output and error)
};

struct ProgramInstructions {
  double instructions = 0;  // callgrind's count: the program's, and its children's
  std::string output;       // what the program printed (standard output and error)
};

namespace detail {

inline constexpr auto kProgramLimit = testchild::kBenchmarkChildLimit;

// Runs `args` (the program a path) with `environment`, in a process group of its own, standard
// output into the file `output` and standard error into `errors` (into `output` too when empty),
// no standard input; true when it ended with status 0. One that has not ended within
// kProgramLimit is killed with what it started, and the file of its errors ends with a line that
// says so.
inline bool runIntoFiles(const std::vector<std::string>& args, std::vector<std::string> environment,
                         const std::string& output, const std::string& errors = "") {
  testchild::ChildStart start(args, std::move(environment));
  start.output = testchild::ChildStream::toFile(output);
  start.errors = testchild::ChildStream::toFile(errors);  // empty: joined to the output
  pid_t pid = 0;
  if (testchild::startChild(start, pid) != 0) return false;
  const int status = testchild::waitUntil(pid, std::chrono::steady_clock::now() + kProgramLimit);
  if (status < 0) {
    std::ofstream(errors.empty() ? output : errors, std::ios::app)
        << "\n" << testchild::overLimitLine(args, kProgramLimit);
  }
  return status == 0;
}

// A fresh temporary home folder holding the script, removed with what it holds at the end.
class ScriptHome {
 public:
  explicit ScriptHome(const std::string& script) : path_(makeTemporaryFolder("velnoria-bench")) {
    if (path_.empty()) return;
    std::ofstream(file("script.txt")) << script;
  }
  ~ScriptHome() {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScriptHome(const ScriptHome&) = delete;
  ScriptHome& operator=(const ScriptHome&) = delete;

  bool made() const { return !path_.empty(); }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

  // Runs `args` with this folder as VELNORIA_HOME and this process's other settings, its
  // standard output and error into the file "output.txt", no standard input; true when it ended
  // with status 0. One that has not ended within kProgramLimit is killed, and "output.txt" ends
  // with a line that says so.
  bool run(const std::vector<std::string>& args) const {
    return runIntoFiles(args, platform::Settings::childEnvironment({"VELNORIA_HOME=" + path_}), file("output.txt"));
  }

  // The file's bytes, read at once into a string of their size: read a character at a time, the
  // output of a run that prints megabytes would cost this process a quarter of a second, counted
  // with the sandbox's CPU where the sandbox runs in it.
  std::string read(const std::string& name) const {
    std::ifstream in(file(name), std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : 0;
    std::string bytes(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return bytes;
  }

 private:
  std::string path_;
};

}  // namespace detail

// The settings of the program's runs: its handset on the sandbox's Wi-Fi, and the sandbox's
// control path at `controlURL` (the sandbox's client settings are set by
// testsupport::applyClientSettings). Set in this process's settings, which each run is given in
// its environment.
inline void setProgramSettings(const std::string& controlURL) {
  platform::Settings::set("VELNORIA_SANDBOX_CONTROL_URL", controlURL);
  platform::Settings::set("VELNORIA_NETWORK", "wifi");
  platform::Settings::set("VELNORIA_WIFI_SSID", "Home");
  platform::Settings::set("VELNORIA_WIFI_BSSID", "aa:bb:cc:dd:ee:ff");
}

// Runs `program --script FILE` (FILE holding `script`) through `runner` (program_run) with
// VELNORIA_HOME set to a fresh temporary folder, removed afterwards; nothing when it could not be
// started or did not end with status 0 (what it printed then into *failed, when given). `ended`,
// when given, is called as soon as the program has ended, before what it printed is read (a
// benchmark that counts its own CPU beside the program's stops counting there).
inline std::optional<ProgramCost> runProgramScript(const std::string& runner, const std::string& program,
                                                   const std::string& script, std::string* failed = nullptr,
                                                   const std::function<void()>& ended = {}) {
  detail::ScriptHome home(script);
  if (!home.made()) return std::nullopt;
  const bool ran = home.run({runner, home.file("cost.txt"), program, "--script", home.file("script.txt")});
  if (ended) ended();
  ProgramCost cost;
  int exitStatus = -1;
  std::ifstream report(home.file("cost.txt"));
  if (!ran || !(report >> cost.userSeconds >> cost.systemSeconds >> cost.peakKiB >> exitStatus) || exitStatus != 0) {
    if (failed) *failed = home.read("output.txt");
    return std::nullopt;
  }
  cost.cpuSeconds = cost.userSeconds + cost.systemSeconds;
  cost.output = home.read("output.txt");
  return cost;
}

// valgrind's path when it is installed; empty otherwise.
inline std::string valgrindProgram() {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path && *path ? path : "/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const std::string candidate = (folder.empty() ? std::string(".") : folder) + "/valgrind";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// Runs `program --script FILE` as runProgramScript does, under callgrind (`valgrind` the path
// valgrindProgram gives) with the children it starts, and answers the instructions counted;
// nothing when it did not end with status 0 or callgrind counted nothing (what it printed then
// into *failed, when given).
inline std::optional<ProgramInstructions> countProgramInstructions(const std::string& valgrind,
                                                                   const std::string& program,
                                                                   const std::string& script,
                                                                   std::string* failed = nullptr) {
  detail::ScriptHome home(script);
  if (!home.made()) return std::nullopt;
  if (!home.run({valgrind, "--tool=callgrind", "--trace-children=yes", "--callgrind-out-file=/dev/null",
                 "--log-file=" + home.file("callgrind.%p.log"), program, "--script", home.file("script.txt")})) {
    if (failed) *failed = home.read("output.txt");
    return std::nullopt;
  }
  // Each process's log ends with "==PID== Collected : N".
  ProgramInstructions counted;
  bool any = false;
  for (const auto& entry : std::filesystem::directory_iterator(home.file(""))) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("callgrind.", 0) != 0) continue;
    std::ifstream log(entry.path());
    for (std::string line; std::getline(log, line);) {
      const auto at = line.find("Collected :");
      if (at == std::string::npos) continue;
      counted.instructions += std::stod(line.substr(at + 11));
      any = true;
    }
  }
  counted.output = home.read("output.txt");
  if (!any) {
    if (failed) *failed = counted.output;
    return std::nullopt;
  }
  return counted;
}

// Why a run failed, and the last lines the program printed (each indented), for a figure that is
// printed as FAILED instead of judged.
inline std::string failedRun(const std::string& why, const std::string& output, std::size_t lines = 12) {
  std::vector<std::string> printed;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) printed.push_back(line);
  std::string text = why + (printed.empty() ? " (the program printed nothing)" : "; the program's last lines:");
  for (std::size_t i = printed.size() > lines ? printed.size() - lines : 0; i < printed.size(); ++i)
    text += "\n    " + printed[i];
  return text;
}

}  // namespace bench
