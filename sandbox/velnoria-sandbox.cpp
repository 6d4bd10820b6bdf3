// velnoria-sandbox: the operator's services on loopback, for ./run and for trying the client by
// hand. Prints the settings that point the client at it, one "export NAME=VALUE" per line, then
// serves until it is stopped.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "sandbox/OperatorSandbox.h"
#include "sandbox/TestCA.h"
#include "sandbox/WebPages.h"

namespace {
volatile std::sig_atomic_t gStop = 0;
void onSignal(int) { gStop = 1; }
}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::printf("usage: velnoria-sandbox\n  serves the operator's services on 127.0.0.1 and prints the client's settings\n");
      return 0;
    }
  }
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  sandbox::OperatorSandbox operatorServices;
  for (auto& [k, v] : operatorServices.clientSettings()) std::printf("export %s=%s\n", k.c_str(), v.c_str());
  // The web pages, also over HTTPS (the client trusts the sandbox's CA through VELNORIA_CA_FILE).
  sandbox::WebPages pages;
  std::printf("export VELNORIA_CA_FILE=%s\n", sandbox::TestCA::instance().caFile().c_str());
  std::printf("# web pages: %s/pages/ and %s/pages/\n", pages.plain().baseURL().c_str(), pages.secure().baseURL().c_str());
  std::fflush(stdout);
  while (!gStop) ::pause();
  return 0;
}
