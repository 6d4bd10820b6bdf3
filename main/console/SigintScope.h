#pragma once
// A SIGINT handler of the console's for as long as a scope lives (system calls it interrupts go
// on); the handler before it is put back at the scope's end.
//
//   const SigintScope ctrlC(onCtrlC);   // Ctrl-C calls onCtrlC instead of ending the program
#include <signal.h>

namespace velnoria {

class SigintScope {
 public:
  explicit SigintScope(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    installed_ = sigaction(SIGINT, &action, &previous_) == 0;
  }
  ~SigintScope() {
    if (installed_) sigaction(SIGINT, &previous_, nullptr);
  }
  SigintScope(const SigintScope&) = delete;
  SigintScope& operator=(const SigintScope&) = delete;

 private:
  struct sigaction previous_ {};
  bool installed_ = false;
};

}  // namespace velnoria
