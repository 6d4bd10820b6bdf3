#pragma once
// The program velnoria run as a separate process with a script, for the tests of tests/e2e/:
// what it printed, with and without the echoed commands, and its exit status. The program is given
// the test's settings (platform::Settings: the sandbox's client settings among them) in its
// environment, and is killed when it has not ended within the limit of a test's child.
#include <fstream>
#include <string>
#include <vector>

#include "platform/home/Settings.h"
#include "tests/support/ChildWait.h"

namespace e2e {

struct ProgramRun {
  int status = -1;     // -1: not started, or killed at the limit (`echoed` then says so first)
  std::string output;  // what the program printed, without the echoed commands
  std::string echoed;  // everything, the echoed commands ("> ...") included
};

// The environment a child of the test is started with, made before it is forked: the test's
// settings over its environment. A forked child hands `pointers.data()` to its exec.
struct ChildEnvironment {
  std::vector<std::string> entries = platform::Settings::childEnvironment();
  std::vector<char*> pointers;
  ChildEnvironment() {
    for (auto& e : entries) pointers.push_back(e.data());
    pointers.push_back(nullptr);
  }
  ChildEnvironment(const ChildEnvironment&) = delete;
  ChildEnvironment& operator=(const ChildEnvironment&) = delete;
};

// Runs a shell command (standard error joined to its output unless `errorsJoined` is false) with
// the test's settings in its environment; killed, with what it started, at the limit.
inline testchild::ProgramEnd runShell(const std::string& command, bool errorsJoined = true) {
  testchild::Program shell{{"/bin/sh", "-c", command}, platform::Settings::childEnvironment()};
  shell.errorsJoined = errorsJoined;
  return testchild::runProgram(shell, testchild::kChildLimit);
}

// The output without the lines that echo the script's commands, so that a text found in it was
// printed by the application, not typed by the script.
inline std::string withoutEcho(const std::string& output) {
  std::string kept;
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find('\n', start);
    end = end == std::string::npos ? output.size() : end + 1;
    if (output.compare(start, 2, "> ") != 0) kept.append(output, start, end - start);
    start = end;
  }
  return kept;
}

// The lines of a text, without their line ends.
inline std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The environment every run of the program gets: its home, the Wi-Fi, the location
// authorisation and the control path of the test's sandbox.
inline std::string programEnvironment(const std::string& home, const std::string& controlURL) {
  return "VELNORIA_HOME='" + home + "' VELNORIA_NETWORK=wifi VELNORIA_WIFI_SSID=Home "
         "VELNORIA_WIFI_BSSID=aa:bb:cc:dd:ee:ff VELNORIA_LOCATION_AUTHORIZATION=always "
         "VELNORIA_SANDBOX_CONTROL_URL='" + controlURL + "' ";
}

// Runs the program with the script (its standard error joined to its output) in a fresh home;
// `environment` is put before the command ("NAME=VALUE "), over the settings every run gets.
inline ProgramRun runScript(const std::string& script, const std::string& home, const std::string& controlURL,
                            const std::string& environment = "", const std::string& arguments = "") {
  const std::string file = home + "/script.txt";
  std::ofstream(file) << script;
  const std::string command = programEnvironment(home, controlURL) + environment + "'" + VELNORIA_PROGRAM +
                              "' --script '" + file + "' " + arguments + " 2>&1";
  const auto ended = runShell(command);
  ProgramRun run;
  run.status = ended.status;
  run.echoed = ended.failure.empty() ? ended.output : ended.failure;
  run.output = withoutEcho(run.echoed);
  return run;
}

}  // namespace e2e
