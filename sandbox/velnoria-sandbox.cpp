// velnoria-sandbox [--state FILE]: the operator's services on loopback, for ./run and for trying
// the client by hand. Prints the settings that point the client at it, one "export NAME=VALUE"
// per line (the value in single quotes when the shell would read it otherwise), among them
// VELNORIA_SANDBOX_CONTROL_URL, the control path that steers it (ControlServer.h), then serves
// until it is stopped (SIGTERM, or SIGINT unless it was started with SIGINT ignored, as a script
// starts a program in the background).
//
// --state FILE: the line's starting state, a JSON object of the keys of LineState.h; a file that
// cannot be read, is not JSON, or holds an unknown key or a value of the wrong kind stops the
// program before it serves (exit 1), saying why.
//
// The member service keeps its key pair, accounts and sessions in the folder that
// VELNORIA_SANDBOX_STATE names (default: the application's home folder with "-sandbox" added,
// ~/.velnoria-sandbox), so that a restarted sandbox accepts what the client stored.
//
// VELNORIA_SANDBOX_WORKER_IDLE_SECONDS, when set, must be a number of seconds above 0 (at most a
// day); any other value stops the program before it serves (exit 1), saying why.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <pthread.h>

#include "sandbox/ControlServer.h"
#include "sandbox/LineState.h"
#include "sandbox/OperatorSandbox.h"
#include "sandbox/SandboxSettings.h"
#include "sandbox/ScriptedServer.h"
#include "sandbox/TestCA.h"
#include "sandbox/WebPages.h"

namespace {
std::string stateFolder() {
  using sandbox::SandboxSettings;
  if (auto v = SandboxSettings::value("VELNORIA_SANDBOX_STATE"); !v.empty()) return v;
  std::string home;
  if (auto v = SandboxSettings::value("VELNORIA_HOME"); !v.empty()) home = v;
  else if (auto h = SandboxSettings::value("HOME"); !h.empty()) home = h + "/.velnoria";
  else home = "/tmp/velnoria";
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  return home + "-sandbox";
}

std::string shellValue(const std::string& value) {
  if (!value.empty() &&
      value.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/:._-+,=@%") ==
          std::string::npos) {
    return value;
  }
  std::string quoted = "'";
  for (char c : value) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}
}  // namespace

int main(int argc, char** argv) {
  const char* stateFile = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::printf(
          "usage: velnoria-sandbox [--state FILE]\n"
          "  serves the operator's services on 127.0.0.1 and prints the client's settings and\n"
          "  VELNORIA_SANDBOX_CONTROL_URL, the control path that steers it;\n"
          "  --state FILE: the line's starting state, a JSON object of these keys:\n"
          "   ");
      for (const std::string& key : sandbox::lineStateKeys()) std::printf(" %s", key.c_str());
      std::printf(
          "\n"
          "  the member service's state is kept in $VELNORIA_SANDBOX_STATE (default %s)\n",
          stateFolder().c_str());
      return 0;
    }
    if (std::strcmp(argv[i], "--state") == 0) {
      if (i + 1 == argc) {
        std::fprintf(stderr, "velnoria-sandbox: --state takes a FILE\n");
        return 2;
      }
      stateFile = argv[++i];
    } else {
      std::fprintf(stderr, "velnoria-sandbox: unknown argument \"%s\" (see --help)\n", argv[i]);
      return 2;
    }
  }
  std::string settingError;
  sandbox::workerIdleSeconds(&settingError);
  if (!settingError.empty()) {
    std::fprintf(stderr, "velnoria-sandbox: %s\n", settingError.c_str());
    return 1;
  }
  sandbox::LineState line;
  if (stateFile) {
    if (std::string error = sandbox::readLineStateFile(stateFile, line); !error.empty()) {
      std::fprintf(stderr, "velnoria-sandbox: %s\n", error.c_str());
      return 1;
    }
  }
  // The stop signals are taken by the main thread alone: blocked before the servers' threads
  // start (they inherit the mask), so none of them can take a signal the main thread waits for.
  // SIGINT stops it unless it was started with SIGINT ignored, as a shell script starts a program
  // in the background: then Ctrl-C on the terminal is for the program in front (./run's console,
  // which stops a move of its clock with it), not for the sandbox behind it.
  struct sigaction interrupt {};
  const bool interruptIgnored = sigaction(SIGINT, nullptr, &interrupt) == 0 && interrupt.sa_handler == SIG_IGN;
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  if (!interruptIgnored) sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  try {
    sandbox::OperatorSandbox operatorServices(sandbox::ScriptedServer::Scheme::Http, stateFolder());
    operatorServices.setState(line);
    sandbox::ControlServer control(operatorServices);
    for (auto& [k, v] : operatorServices.clientSettings())
      std::printf("export %s=%s\n", k.c_str(), shellValue(v).c_str());
    for (auto& [k, v] : control.settings()) std::printf("export %s=%s\n", k.c_str(), shellValue(v).c_str());
    std::printf("# web pages: %s/pages/ and %s/pages/\n", operatorServices.baseURL().c_str(),
                operatorServices.secureBaseURL().c_str());
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stopSignals, &signal);
  } catch (const std::exception& e) {
    const bool aboutTheFolder = std::string(e.what()).find(stateFolder()) != std::string::npos;
    std::fprintf(stderr, "velnoria-sandbox: %s%s\n", e.what(),
                 aboutTheFolder ? " (VELNORIA_SANDBOX_STATE chooses another folder)" : "");
    return 1;
  }
  return 0;
}
