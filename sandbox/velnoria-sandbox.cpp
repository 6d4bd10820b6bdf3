// velnoria-sandbox: the operator's services on loopback, for ./run and for trying the client by
// hand. Prints the settings that point the client at it, one "export NAME=VALUE" per line (the
// value in single quotes when the shell would read it otherwise), then serves until it is
// stopped.
//
// The member service keeps its key pair, accounts and sessions in the folder that
// VELNORIA_SANDBOX_STATE names (default: the application's home folder with "-sandbox" added,
// ~/.velnoria-sandbox), so that a restarted sandbox accepts what the client stored.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <unistd.h>

#include "sandbox/OperatorSandbox.h"
#include "sandbox/TestCA.h"
#include "sandbox/WebPages.h"

namespace {
volatile std::sig_atomic_t gStop = 0;
void onSignal(int) { gStop = 1; }

std::string stateFolder() {
  if (const char* v = std::getenv("VELNORIA_SANDBOX_STATE"); v && *v) return v;
  std::string home;
  if (const char* v = std::getenv("VELNORIA_HOME"); v && *v) home = v;
  else if (const char* h = std::getenv("HOME"); h && *h) home = std::string(h) + "/.velnoria";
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
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::printf(
          "usage: velnoria-sandbox\n"
          "  serves the operator's services on 127.0.0.1 and prints the client's settings;\n"
          "  the member service's state is kept in $VELNORIA_SANDBOX_STATE (default %s)\n",
          stateFolder().c_str());
      return 0;
    }
  }
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  try {
    sandbox::OperatorSandbox operatorServices(sandbox::ScriptedServer::Scheme::Http, stateFolder());
    for (auto& [k, v] : operatorServices.clientSettings())
      std::printf("export %s=%s\n", k.c_str(), shellValue(v).c_str());
    std::printf("# web pages: %s/pages/ and %s/pages/\n", operatorServices.baseURL().c_str(),
                operatorServices.secureBaseURL().c_str());
    std::fflush(stdout);
    while (!gStop) ::pause();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velnoria-sandbox: %s\n", e.what());
    return 1;
  }
  return 0;
}
