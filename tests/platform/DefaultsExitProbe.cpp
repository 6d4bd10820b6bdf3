// A process that changes the standard user defaults and ends without synchronising them and
// without turning its main queue: by returning from main, by exit, or killed. The user defaults
// test reads what it left in the file.
//   defaults_exit_probe return|exit|kill PATH
// PATH is the file the test reads: the probe fails (status 3) when its defaults live elsewhere.
#include <signal.h>

#include <cstdlib>
#include <string>

#include "platform/core/NSUserDefaults.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string how = argv[1];
  auto defaults = NSUserDefaults::standardUserDefaults();
  if (defaults->path() != argv[2]) return 3;
  defaults->setObjectForKey(NSString::make(how), "endedBy");
  defaults->removeObjectForKey("removedAtTheEnd");
  if (how == "exit") std::exit(0);
  if (how == "kill") ::raise(SIGKILL);
  return 0;
}
