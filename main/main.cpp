// velnoria: the application, run on this machine with its console on the terminal.
//
//   velnoria                       commands from a prompt (a terminal) or standard input
//   velnoria --script FILE         commands from FILE
//   velnoria --keep-device-state   what the commands change on the handset (the network) stays
//                                  for later runs
//
// The console (main/console/VelnoriaConsole.h) owns the application's clock and prints the screen
// after each change; "velnoria --help" lists the commands.
#include <unistd.h>

#include <cerrno>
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
#include "main/console/LineInput.h"
#include "main/console/OutsideApplications.h"
#include "main/console/SandboxSteering.h"
#include "main/console/VelnoriaConsole.h"
#include "platform/home/AppHome.h"
#include "platform/ui/UIApplication.h"

namespace {

// The options alone: what a wrong argument is answered with.
std::string options() {
  return "usage: velnoria [--script FILE] [--keep-device-state] [--help]\n"
         "  --script FILE         reads the commands from FILE (each echoed as \"> COMMAND\" before its output,\n"
         "                        each # comment as written); the first command answered error: (a failed\n"
         "                        expect too) ends the run with exit status 1, naming the line; a line\n"
         "                        \"!COMMAND\" expects COMMAND to be refused, and ends the run if it is not\n"
         "  --keep-device-state   keeps what wifi and network change for later runs (in the home folder's\n"
         "                        device-state.conf); without it they last for this run\n"
         "  --help                this text and the console's commands\n";
}

std::string usage() {
  return options() +
         "On a terminal the commands are typed at a prompt, with line editing and a history.\n"
         "Each command prints a result line (ok: ... or error: ...), then the screen when it changed.\n"
         "commands:\n" +
         velnoria::commandsHelp(velnoria::standardCommands()) +
         "the sandbox commands:\n" + velnoria::sandboxForms() +
         "the outside applications:\n" + velnoria::outsideForms() +
         "the sandbox's accounts (./run starts the sandbox):\n"
         "  vip_member   password vip123456    a member (user id 10001)\n"
         "  free_user    password free123456   without membership, may try (user id 10002)\n"
         "  a new account: the registration screen, with the SMS code that \"sandbox codes\" shows\n";
}

// The home folder must take files: everything the application keeps lives there.
bool homeIsWritable(std::string& why) {
  const std::string home = platform::AppHome::root();
  if (!platform::AppHome::ensureFolder(home)) {
    why = "cannot make the home folder " + home + " (VELNORIA_HOME): " + std::strerror(errno);
    return false;
  }
  if (::access(home.c_str(), W_OK | X_OK) != 0) {
    why = "cannot write in the home folder " + home + " (VELNORIA_HOME): " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<std::string> script;
  bool keepDeviceState = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::cout << usage();
      return 0;
    }
    if (std::strcmp(argv[i], "--script") == 0) {
      if (i + 1 == argc) {
        std::cerr << "velnoria: --script needs a FILE to read the commands from\n" << options();
        return 2;
      }
      script = argv[++i];
    } else if (std::strcmp(argv[i], "--keep-device-state") == 0) {
      keepDeviceState = true;
    } else {
      std::cerr << "velnoria: unknown argument \"" << argv[i] << "\"\n" << options();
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
  if (std::string why; !homeIsWritable(why)) {
    std::cerr << "velnoria: " << why << "\n";
    return 2;
  }
  std::unique_ptr<velnoria::LineInput> input;
  if (script) input = velnoria::streamInput(file, std::cout, *script);
  else if (::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO)) input = velnoria::terminalInput(platform::AppHome::root() + "/console-history");
  else input = velnoria::streamInput(std::cin, std::cout, "standard input");
  // The interface library's process-wide categories act before the first window.
  UINavigationItemZJNavigationController::install();
  UITabBarItemTessary::install();
  registerAppDelegateClass();
  velnoria::Console console(std::move(input), std::cout);
  console.setSandboxControl(velnoria::sandboxSteeringFromEnvironment());
  console.setSandboxClock(velnoria::sandboxClockFromEnvironment());
  console.setKeepDeviceState(keepDeviceState);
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
