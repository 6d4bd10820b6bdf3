#pragma once
// The console of the program velnoria: the application's run loop on the terminal.
//
// It owns the application's clock (a mock clock that moves only by `wait` and `clock`), runs the
// real main queue and the real global queue, and reads commands from standard input or a script
// (one a line; "#" starts a comment). After the launch and after each command that changed the
// screen it prints the visible screen: a head line with the main screen's state and the dial,
// then the view tree (texts, button titles and states). Every turn lets the requests already
// sent be answered before time moves on. An unknown command or a title that matches nothing
// prints one "error: ..." line and the console goes on. `quit` (or the end of the input) ends
// the application as the platform would (applicationWillTerminate:).
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/core/Values.h"

class UIView;

namespace velnoria {

class Console {
 public:
  // The sandbox's steering ("sandbox KEY=VALUE...", "sandbox reply PATH BODY", "sandbox fail PATH
  // N [HOW]"): answers the line to print. Absent: the commands say that no sandbox is steered.
  using SandboxControl = std::function<std::string(const std::vector<std::string>& words)>;

  Console(std::istream& in, std::ostream& out);
  ~Console();

  void setSandboxControl(SandboxControl control) { sandbox_ = std::move(control); }
  // Installs the console as the application's run loop (UIApplicationMain runs it).
  void install();
  // The run loop: launch, then commands until quit or the end of the input. Answers the exit status.
  int run();

  // One command line; false for `quit`. Public for tests.
  bool execute(const std::string& line);
  // The screen as printed.
  std::string screenText() const;
  platform::MockClock& clock() { return *clock_; }
  // Runs the queues until nothing is ready and no request is in flight (a real-time bound).
  void settle();
  // Moves the clock by `seconds`, timers firing in order, the network settling at every turn.
  void wait(double seconds);

 private:
  void printScreenIfChanged();
  void error(const std::string& message);
  void snapshot(const std::string& file);
  void setUser(const std::string& kind);
  void send(const std::vector<std::string>& words);
  // The social application a share went to: "share ok|cancel|fail" ends the oldest waiting share.
  // The store's buyer: "store list", "store approve [ID]", "store fail CODE [ID]", "store defer [ID]".
  void store(const std::vector<std::string>& words);
  // "await TEXT": waits in real time (bounded) until the screen, or the store's list of
  // transactions ("store: ID PRODUCT STATE"), or the pay applications' waiting payments
  // ("wechat: payment waits", "alipay: payment waits") show the text: for answers of the native
  // SDKs' own threads, which settling does not wait for. False when it never shows.
  bool awaitText(const std::string& text);
  Id sharedObjectNamed(const std::string& name) const;

  std::istream& in_;
  std::ostream& out_;
  std::shared_ptr<platform::MockClock> clock_;
  SandboxControl sandbox_;
  std::string lastScreen_;
  bool launched_ = false;
};

// Splits a command line into words; "double quotes" keep blanks, \" and \\ inside them.
std::vector<std::string> splitCommandLine(const std::string& line);

}  // namespace velnoria
