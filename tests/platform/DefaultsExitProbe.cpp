// A process that changes the standard user defaults and ends without synchronising them and
// without turning its main queue: by returning from main, by exit, by exit from a thread of its
// own, or killed. The user defaults test reads what it left in the file.
//   defaults_exit_probe return|exit|thread-exit|kill PATH
// It sets "endedBy" to how it ends, removes "removedAtTheEnd" and sets "value0" to "value49" to
// their numbers. PATH is the file the test reads: the probe fails (status 3) when its defaults
// live elsewhere.
#include <signal.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "platform/core/NSUserDefaults.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string how = argv[1];
  auto defaults = NSUserDefaults::standardUserDefaults();
  if (defaults->path() != argv[2]) return 3;
  defaults->setObjectForKey(NSString::make(how), "endedBy");
  defaults->removeObjectForKey("removedAtTheEnd");
  for (int i = 0; i < 50; ++i) defaults->setIntegerForKey(i, "value" + std::to_string(i));
  if (how == "exit") std::exit(0);
  if (how == "thread-exit") std::thread([] { std::exit(0); }).join();
  if (how == "kill") ::raise(SIGKILL);
  return 0;
}
