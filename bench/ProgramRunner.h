#pragma once
// Runs the program velnoria with a console script as a process of its own, in a fresh home
// folder, and answers what it cost. The program is started through program_run (ProgramRun.cpp),
// so that its peak resident memory is its own: a child started straight from a benchmark would
// carry the benchmark's peak into its count. The program takes this process's environment (the
// sandbox's client settings among it).
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace bench {

struct ProgramCost {
  double userSeconds = 0;
  double systemSeconds = 0;
  double cpuSeconds = 0;  // user and system
  double peakKiB = 0;     // peak resident memory
  std::string output;     // what it printed (standard output and error)
};

// Runs `program --script FILE` (FILE holding `script`) through `runner` (program_run) with
// VELNORIA_HOME set to a fresh temporary folder, removed afterwards; nothing when it could not be
// started or did not end with status 0.
inline std::optional<ProgramCost> runProgramScript(const std::string& runner, const std::string& program,
                                                   const std::string& script) {
  std::string home = (std::filesystem::temp_directory_path() / "velnoria-bench-XXXXXX").string();
  if (!::mkdtemp(home.data())) return std::nullopt;
  struct RemoveHome {
    const std::string& path;
    ~RemoveHome() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  } removeHome{home};
  const std::string scriptFile = home + "/script.txt";
  const std::string outputFile = home + "/output.txt";
  const std::string reportFile = home + "/cost.txt";
  std::ofstream(scriptFile) << script;
  // This process's environment, but for the home folder.
  std::vector<std::string> settings{"VELNORIA_HOME=" + home};
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (std::string_view(*entry).rfind("VELNORIA_HOME=", 0) != 0) settings.emplace_back(*entry);
  }
  std::vector<char*> envp;
  for (std::string& setting : settings) envp.push_back(setting.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  char* argv[] = {const_cast<char*>(runner.c_str()),  const_cast<char*>(reportFile.c_str()),
                  const_cast<char*>(program.c_str()), const_cast<char*>("--script"),
                  const_cast<char*>(scriptFile.c_str()), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, runner.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return std::nullopt;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  ProgramCost cost;
  int exitStatus = -1;
  std::ifstream report(reportFile);
  if (!(report >> cost.userSeconds >> cost.systemSeconds >> cost.peakKiB >> exitStatus) || exitStatus != 0)
    return std::nullopt;
  cost.cpuSeconds = cost.userSeconds + cost.systemSeconds;
  std::ifstream in(outputFile);
  cost.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return cost;
}

}  // namespace bench
