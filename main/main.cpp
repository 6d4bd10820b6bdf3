// velnoria: the application, run on this machine with its console on the terminal.
//
//   velnoria                  commands from standard input
//   velnoria --script FILE    commands from FILE
//
// The console (main/console/VelnoriaConsole.h) owns the application's clock and prints the screen
// after each change; "velnoria --help" lists the commands.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

#include "interface/UINavigationItem+ZJNavigationController.h"
#include "interface/UITabBarItem+Tessary.h"
#include "main/AppDelegate.h"
#include "main/console/VelnoriaConsole.h"
#include "main/console/SandboxSteering.h"
#include "platform/ui/UIApplication.h"

namespace {
const char* kUsage =
    "usage: velnoria [--script FILE]\n"
    "commands:\n"
    "  screen                      the screen, each view that takes touches numbered\n"
    "  tap TITLE | #TAG | @N | X,Y a finger on a button or label, a tag, a numbered view or a point\n"
    "  type FIELD TEXT             types into the field with that placeholder (or #TAG)\n"
    "  wifi on|off                 the handset on Wi-Fi or on the mobile network\n"
    "  background | foreground     the home button, and back\n"
    "  wait SECONDS                the application's clock moves on, timers firing in order\n"
    "  snapshot FILE.png           draws the screen\n"
    "  config NAME [VALUE]         sets (or removes) a remote-configuration parameter\n"
    "  clock YYYY-MM-DD HH:MM[:SS] sets the application's date and time\n"
    "  send OBJECT MESSAGE [ARG..] sends a message by name (app, delegate, root, member, login,\n"
    "                              portal, renew, location, core, reachability)\n"
    "  user member|trial|none      the signed-in user\n"
    "  sandbox KEY=VALUE ...       changes the sandbox's line state\n"
    "  sandbox reply PATH BODY     queues an answer for a path\n"
    "  sandbox fail PATH N [HOW]   fails the next N requests of a path\n"
    "  sandbox log [PATH]          the requests the sandbox received\n"
    "  quit\n";
}  // namespace

int main(int argc, char** argv) {
  std::optional<std::string> script;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::cout << kUsage;
      return 0;
    }
    if (std::strcmp(argv[i], "--script") == 0 && i + 1 < argc) {
      script = argv[++i];
    } else {
      std::cerr << kUsage;
      return 2;
    }
  }
  std::ifstream file;
  if (script) {
    file.open(*script);
    if (!file) {
      std::cerr << "velnoria: cannot read " << *script << "\n";
      return 2;
    }
  }
  // The interface library's process-wide categories act before the first window.
  UINavigationItemZJNavigationController::install();
  UITabBarItemTessary::install();
  registerAppDelegateClass();
  velnoria::Console console(script ? static_cast<std::istream&>(file) : std::cin, std::cout);
  console.setSandboxControl(velnoria::sandboxSteeringFromEnvironment());
  console.install();
  const int status = UIApplicationMain(argc, argv, std::nullopt, "AppDelegate");
  // A terminated application's process ends at once, as the handset ends it: the SDKs' worker
  // threads may still be inside a transfer, and the libraries' exit handlers (OpenSSL's among them)
  // must not tear their state down under those threads. Everything the application keeps is
  // already written; only the console's output is still to be flushed.
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(status);
}
