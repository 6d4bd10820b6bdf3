#pragma once
// The console of the program velnoria: the application's run loop on the terminal.
//
// It owns the application's time (ApplicationTime.h: the platform's and the native layers' clocks,
// which move only by `wait` and `clock`, or follow the wall clock after `realtime on`), runs the
// real main queue and the real global queue, and reads commands from a script, standard input or
// a terminal prompt (LineInput.h). After the launch it prints the visible screen: a head line with
// the main screen's state and the dial, then the view tree (texts, button titles and states).
//
// Each command prints one result line, "ok: ..." or "error: ...", and then the screen when it
// changed. While a command runs, the console lets the requests already sent be answered and the
// native SDKs' tasks finish before time moves on, and prints what appears: every new screen
// (another state of the main screen, a screen pushed or an alert shown), each toast shown and
// gone ("toast: TEXT", "toast gone: TEXT"), each URL the application opens outside itself
// ("opened: URL (application)"), and each purchase that the store begins to hold for the buyer
// ("store: ID PRODUCT waits for the buyer (...)"), all after the command's result line (a
// command that waits for an answer keeps them until it knows its result). A wait that lasts says
// once what it waits for, and a long move of the clock says every few seconds where it got to
// (Ctrl-C stops it there); these progress lines come as they happen. At a terminal Ctrl-C never
// ends the program: at the prompt it cancels the line being typed, and it stops any other wait
// of a command (`await`, `user`, the wait for answers, a `wait` in real time), which then
// answers "error: stopped by Ctrl-C"; a script or a pipe ends at Ctrl-C, but in a move of the
// clock. Requests that the sandbox holds (`sandbox hold`) are not waited for: the console names
// them once and goes on.
//
// A line that types into a secure text field is echoed with its text masked, one "*" a
// character, and a terminal keeps it out of its history.
//
// Commands come from a table (ConsoleCommands.cpp): each has a name, a synopsis and a help line,
// which `help` and `velnoria --help` print; addCommand adds one. `quit` (or the end of the input)
// ends the application as the platform would (applicationWillTerminate:); Ctrl-D at a terminal
// ends it with quit's result line. In a script, the first command answered "error: ..." (a
// failed `expect`, `expect-not` or `expect-request` among them) names the script's line and ends
// the run with exit status 1. A line that expects its command
// to be refused says so with a leading "!" ("!tap 立即试用"): its refusal is printed as any other
// and the script goes on, and its "ok: ..." is followed by an error that ends the script. An
// unknown command is an error even so ("!tpa x", "!!wait 1"). At a
// prompt nothing ends the run: a failed expectation and an unmet "!" print an error naming the
// line.
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/Values.h"

class UIView;
namespace platform::ui {
struct ScreenChange;
}

namespace velnoria {

class ApplicationTime;
class Console;
class LineInput;

// A command line as typed, and its words ("double quotes" keep blanks, \" and \\ inside them).
struct CommandLine {
  std::string text;
  std::vector<std::string> words;
  explicit CommandLine(std::string line);
  // The text after the first `n` words as typed (quotes and inner blanks kept), trimmed.
  std::string after(std::size_t n) const;
  // The same, as one argument: a text wholly in double quotes loses them.
  std::string argumentAfter(std::size_t n) const;
};

struct ConsoleCommand {
  std::string name;
  std::string synopsis;  // "tap TITLE | #TAG | @N | X,Y"
  std::string help;      // what it does, in a line
  // Runs the command; it reports through Console::ok or Console::fail (a command that reports
  // nothing is reported as "ok: NAME").
  std::function<void(Console&, const CommandLine&)> run;
};

// The console's own commands, in the order `help` lists them.
std::vector<ConsoleCommand> standardCommands();
// The commands' synopses and help lines, one command a line, aligned.
std::string commandsHelp(const std::vector<ConsoleCommand>& commands);

class Console {
 public:
  // A request that waits in one of the sandbox's holds: its method, the URL it came to, the
  // hold's name, and its listener and number there (which name it once and for all).
  struct HeldRequest {
    std::string method, url, hold, listener;
    std::uint64_t serial = 0;
  };
  // What a steering of the sandbox answered: a result line's text and whether it succeeded.
  struct Steered {
    bool ok = false;
    std::string text;
    // Set by `sandbox hold`, `sandbox release` and `sandbox held`: whether a hold is in force now.
    std::optional<bool> holding;
    // Set by `sandbox held`: the requests waiting in the holds.
    std::vector<HeldRequest> held;
  };
  // The sandbox's steering ("sandbox ...", `expect-request`): the whole command line. Absent: the
  // commands say that no sandbox is steered.
  using SandboxControl = std::function<Steered(const CommandLine& line)>;
  // Hands the sandbox the application's clock (seconds since 1970) when a request starts and at
  // the end of every move (ApplicationTime::setHandOver), so that it dates what it writes by it.
  // Absent: the sandbox keeps its own.
  using SandboxClock = std::function<void(double secondsSince1970)>;

  Console(std::unique_ptr<LineInput> input, std::ostream& out);
  ~Console();

  void setSandboxControl(SandboxControl control) { sandbox_ = std::move(control); }
  void setSandboxClock(SandboxClock clock) { sandboxClock_ = std::move(clock); }
  const SandboxControl& sandboxControl() const { return sandbox_; }
  // Device state the commands change (the network) is kept for later runs too.
  void setKeepDeviceState(bool keep) { keepDeviceState_ = keep; }
  bool keepsDeviceState() const { return keepDeviceState_; }
  void addCommand(ConsoleCommand command);
  const std::vector<ConsoleCommand>& commands() const { return commands_; }

  // Installs the console as the application's run loop (UIApplicationMain runs it).
  void install();
  // The run loop: launch, then commands until quit or the end of the input. Answers the exit
  // status (1 after a failed expectation of a script).
  int run();
  // One command line; false for `quit`.
  bool execute(const std::string& line);

  // ---- what commands use
  // The command's result line.
  void ok(const std::string& text);
  void fail(const std::string& text);
  // A line of the command's output besides its result (a list), after the result line.
  void say(const std::string& line);
  // A line about the command's progress (what it waits for, where the clock got to): printed at
  // once, before the result line when that is still to come.
  void progress(const std::string& line);
  // A failed expectation: an error naming the input's line (as every refusal in a script does).
  void failExpectation(const std::string& text);
  // The screen as printed, and the screen printed now (with the views that take touches
  // numbered when asked).
  std::string screenText() const;
  void printScreen(bool numbered);
  // What the last command before the current one printed (screens, toasts, lines).
  const std::string& previousOutput() const { return previousOutput_; }
  // What the current command has brought so far (screens, toasts, lines), printed or still
  // waiting for its result line.
  std::string outputSoFar() const { return output_.str() + beforeResult_; }
  ApplicationTime& time() { return *time_; }
  // How a settle ended: nothing left to wait for; only requests that the sandbox holds left
  // (named once); or its bound reached.
  enum class Settled { Idle, Held, GaveUp, Stopped };
  // Lets the requests already sent be answered and the native tasks finish (bounded by the
  // longest time-out in flight), printing what appears on the way; time stands still. Ctrl-C
  // stops it (Stopped).
  Settled settle();
  // Moves the application's clock by `seconds` (in real time while it follows the wall clock).
  void wait(double seconds);
  // Moves the clock to a later time, timers firing in order; a move that lasts says where it got
  // to every few seconds, and Ctrl-C stops it there (false).
  bool moveClockTo(double target);
  // Ends a `wait` or `clock`: what the move brought is printed (the screen as it stands), then
  // the line "the clock stands at DATE".
  void closeMove();
  // Whether the sandbox holds answers (the sandbox commands say so): settling then asks it which.
  void setSandboxHolds(bool holding) { sandboxHolds_ = holding; }
  // Whether the application's clock follows the wall clock.
  bool realtime() const { return realtime_; }
  void setRealtime(bool on);
  // The text field or text view a finger reaches by that name: `@N` (numbered by `screen`),
  // `#TAG` (one input with that tag), a field's placeholder, or the text of a label over a field
  // (a text view's own placeholder label, found alike while it shows and once it hides because
  // the view holds text); frontmost first. Null with `error` set when none is, or a tag names
  // several.
  std::shared_ptr<UIView> textInputNamed(const std::string& name, std::string* error = nullptr) const;
  // The text input being edited; null when none.
  std::shared_ptr<UIView> editedTextInput() const;
  // The line as it may be shown (echoed, kept in a history): a line that types into a secure
  // field has its text masked. `secret` tells whether it did.
  std::string shownLine(const std::string& line, bool* secret = nullptr) const;
  // How a wait for something ended: it came, the time ran out, only requests that the sandbox
  // holds are left to wait for, or Ctrl-C stopped it.
  enum class WaitEnd { Done, TimedOut, Held, Stopped };
  // Waits in real time (bounded) until `done`, settling and printing on the way.
  WaitEnd waitUntil(const std::function<bool()>& done, double seconds);
  // Whether Ctrl-C has stopped the current command's waits (Ctrl-C is the console's at a terminal,
  // and during a move of the clock).
  bool stoppedByCtrlC() const;
  // The current command's error "stopped by Ctrl-C", once.
  void failStoppedByCtrlC();

 private:
  struct ShownToast {
    std::weak_ptr<UIView> view;
    std::string text;
  };
  void print(const std::string& text);
  // Prints at once, whether or not the result line has come.
  void printNow(const std::string& text);
  // What the platform tells of the screen as it happens (platform/ui/ScreenChanges.h): a toast's
  // line at once, a state of the main screen printed at once, other changes (alerts, screens
  // pushed or presented) looked at when the turn that made them ends.
  void hear(const platform::ui::ScreenChange& change);
  // The end of a turn: a main-queue task has run, or a command's own touches are done.
  void endOfTurn();
  // Prints the screen when what it shows changed since it was last printed.
  void lookAtScreen();
  // Prints the URLs opened and the calls offered since the last look, and the store's purchases
  // that began waiting for the buyer.
  void reportOpened();
  // Prints what appeared since the last look: the end of the turn, then the screen again when
  // main-queue work ran or a command acted since (a view shown or hidden, a fade ended).
  void observe();
  // The transfers in flight that wait in the sandbox's holds (asked when a hold is in force), by
  // their numbers in the platform's and the native HTTP clients' lists, and the held requests.
  struct HeldTransfers {
    std::set<std::uint64_t> platform, native;
    std::vector<HeldRequest> requests;
  };
  HeldTransfers heldTransfers();
  // Whether everything still in flight waits in the sandbox's holds (then named, once each).
  bool onlyHeldWorkLeft(const HeldTransfers& held);
  // Ends, as timed out, the transfers not held that a wait begun at `waitBegan` (monotonic
  // seconds) has waited for as long as their time-out.
  void timeOutWaitedTransfers(const HeldTransfers& held, double waitBegan);
  // Asks the sandbox whether holds are in force, also those this console's commands did not make
  // (an earlier run's, a shell's); false when none are or no sandbox answers.
  bool askWhatTheSandboxHolds();
  void printScreenIfChanged();
  // At the end of a line: after one marked "!" whose command was not refused, an error naming
  // the line.
  void refusalUnmet(const std::string& command);
  // Brings a clock that follows the wall clock up to it.
  void catchUp();
  bool idle();
  // What a wait begun at `waitBegan` waits for.
  std::string waitingFor(double waitBegan);
  // When a settle that began at `start` gives up: the longest time-out in flight, or the native
  // transfers' bound, and a margin for the hand-over (monotonic seconds).
  double settleDeadline(double start);

  std::unique_ptr<LineInput> input_;
  std::ostream& out_;
  std::unique_ptr<ApplicationTime> time_;
  SandboxControl sandbox_;
  SandboxClock sandboxClock_;
  std::vector<ConsoleCommand> commands_;
  std::map<std::string, std::size_t> byName_;
  bool keepDeviceState_ = false;
  bool launched_ = false;
  bool reported_ = false;   // the current command printed its result line
  bool commandRuns_ = false;  // a command runs: what it brings waits for its result line
  std::string beforeResult_;  // what waits for the result line
  // The main-queue tasks run when the screen was last looked at, and whether a command or a
  // clock move may have changed it since.
  std::uint64_t tasksSeen_ = 0;
  bool mayHaveChanged_ = true;
  // A change heard in the turn under way (an alert, a screen pushed or presented).
  bool screenHeard_ = false;
  std::uint64_t screenChangesToken_ = 0;
  bool sandboxHolds_ = false;
  std::vector<std::string> heldNamed_;  // the held requests already named ("listener#serial")
  bool refusalExpected_ = false;  // the line is marked "!": its command is to be refused
  bool refused_ = false;          // the current line's command answered "error: ..."
  bool ctrlCSaid_ = false;        // the current command said that Ctrl-C stopped it
  int exitStatus_ = 0;
  bool stop_ = false;
  std::string lastScreen_;  // as last printed
  std::string lastShape_;
  std::size_t openedSeen_ = 0;
  std::size_t callsSeen_ = 0;
  std::set<std::string> storeWaitsSeen_;  // the store's transactions named as waiting for the buyer
  std::vector<ShownToast> toasts_;
  std::ostringstream output_;  // the current command's output
  std::string previousOutput_;
  // While the clock follows the wall clock: the clock's and the wall's time at the last anchor.
  bool realtime_ = false;
  double clockAnchor_ = 0, wallAnchor_ = 0;
};

// Splits a command line into words; "double quotes" keep blanks, \" and \\ inside them.
std::vector<std::string> splitCommandLine(const std::string& line);
// A command's number: the whole text a finite decimal number, or nullopt.
std::optional<double> commandNumber(const std::string& text);
// How much of a line is its "!" mark (with the blanks around it) that expects the command after
// it to be refused; 0 for a line without one.
std::size_t refusalMarkLength(const std::string& line);
// A text in double quotes, as result lines show what was typed.
std::string quoted(const std::string& text);
// The application clock's date and time in local time, as `clock` takes it ("2025-06-01 10:01:03").
std::string dateText(double seconds);
// The time (seconds since 1970) of a local date and time as `clock` takes it ("2025-06-01 10:01"
// or "2025-06-01 10:01:03"); nullopt for a text that names none (a day the month lacks, 24:00).
std::optional<double> dateFromText(const std::string& text);

}  // namespace velnoria
