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
// ends the program: at the prompt it cancels the line being typed; it stops a `wait` (a move of
// the clock, or a wait in real time), which says "stopped by Ctrl-C" and goes on, its ok
// standing; and it stops any other wait of a command (`await`, `user`, the wait for answers),
// which then answers "error: stopped by Ctrl-C"; a script or a pipe ends at Ctrl-C, but in a
// move of the clock. Requests that the sandbox holds (`sandbox hold`) are not waited for: the
// console names them once and goes on.
//
// The expectations look at what the application showed (ScreenRecord.h): the screen now, and the
// screens, toasts and events printed during the last command that did something (a command that
// only looks or is refused adds what appeared during it); never the console's own words (results,
// notes, lists, the sandbox's answers, an event's hint), which a failed `expect` names when its
// text stood only there.
//
// A line is echoed with its secrets masked by the rule of masking/Secrets.h ("> expect-request
// member sessionID=7B5F***"; shownLine), and a line that types into a secure text field with its
// text masked, one "*" a character; a terminal writes such a line over, masked, once it is
// entered, and a note ("# ...") alike. The terminal's history (the user's own file, mode 0600)
// keeps a line as typed, so a line recalled still works, but for one that typed into a secure
// field, which it never keeps. Whatever else the console prints (result lines, notes, lists,
// screens) is masked where it is printed (ScreenRecord.h), so that what an answer quotes of the
// line is masked alike, wherever the answer was made. What a line typed as a secret stays one for
// the rest of the run (TypedSecrets.h): masked wherever it is printed later as a word, a screen's
// texts and fields included, but in the console's own words (PrintedText.h: the result word, a
// command's name, the fixed words of an answer, a number or a name the console composed or read);
// and a text typed into a secure field is masked too in a later line's echo and in what the
// history keeps of that line, but in the words the line's command reads as its own.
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
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "main/console/CommandReader.h"
#include "main/console/CtrlC.h"
#include "main/console/LineInput.h"
#include "main/console/ScreenRecord.h"
#include "main/console/Settler.h"
#include "main/console/Steered.h"

class UITextField;
class UIView;

namespace velnoria {

class ApplicationTime;
class Console;

struct ConsoleCommand {
  std::string name;
  std::string synopsis;  // "tap TITLE | #TAG | @N | X,Y"
  std::string help;      // what it does, in a line
  // Runs the command; it reports through Console::ok or Console::fail (a command that reports
  // nothing is reported as "ok: NAME").
  std::function<void(Console&, const CommandLine&)> run;
  // Whether the command, as the line gives it, only looks (prints what is there, checks an
  // expectation) and changes nothing: the expectations then still look at what the last command
  // that did something showed. Empty: the command does something.
  std::function<bool(const CommandLine&)> onlyLooks = nullptr;
  // Whether the command reads the line's word at that place (after its name) as a word of its own:
  // a number, a point, a date, "@N" or "#TAG", one of its fixed choices ("on", "left"). The echo
  // shows such a word, and the command's name, as typed, a secret typed earlier notwithstanding.
  // Empty: none.
  std::function<bool(const CommandLine&, std::size_t word)> readsAsItsOwn = nullptr;
};

// The console's own commands, in the order `help` lists them.
std::vector<ConsoleCommand> standardCommands();
// The commands' synopses and help lines, one command a line, aligned.
std::string commandsHelp(const std::vector<ConsoleCommand>& commands);

// The console: the command table and the run loop, wiring the parts that do the work. Reading
// commands is the CommandReader's (echo, history, "!" marks, a script's end at a refusal), what is
// printed and recorded the ScreenRecord's, the settle between steps the Settler's, Ctrl-C the
// CtrlC's (the one owner of SIGINT); the console moves the application's clock and finds what a
// finger types into.
class Console {
 public:
  using HeldRequest = velnoria::HeldRequest;
  using Steered = velnoria::Steered;
  using SandboxControl = velnoria::SandboxControl;
  // Hands the sandbox the application's clock (seconds since 1970) when a request starts and at
  // the end of every move (ApplicationTime::setHandOver), so that it dates what it writes by it.
  // Absent: the sandbox keeps its own.
  using SandboxClock = std::function<void(double secondsSince1970)>;
  using Settled = Settler::Settled;
  using WaitEnd = Settler::WaitEnd;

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
  // One command line, as read; false for `quit`.
  bool execute(const ReadLine& line);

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
  // What the application showed during the last command that did something (ScreenRecord.h):
  // the screens printed, the toasts' lines, a URL opened, a purchase waiting for the buyer.
  const std::string& lastCommandShowed() const;
  // What the application has shown so far during the current command.
  const std::string& shownSoFar() const;
  // The line of the console's own words, printed during the last command that did something,
  // that holds `text`; empty when none does (ScreenRecord::ownWordsHolding).
  std::string ownWordsHolding(const std::string& text) const;
  ApplicationTime& time() { return *time_; }
  // Lets the requests already sent be answered and the native tasks finish (Settler::settle).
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
  void setSandboxHolds(bool holding);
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
  // Runs `call` (a message sent) and answers the pushes, presentations and dismissals the
  // platform refused during it, which the command reports in its answer
  // (ScreenRecord::refusalsDuring).
  std::vector<std::string> refusalsDuring(const std::function<void()>& call) { return record_->refusalsDuring(call); }
  // The line as it may be shown (echoed, written over at a terminal, quoted by an answer): its
  // secrets masked; the value of `config NAME VALUE` whose NAME names a secret, and the arguments
  // of `send OBJECT MESSAGE ARG...` whose OBJECT.MESSAGE names one, masked whole as their answers
  // show them; a line that types into a secure field with its text masked, one "*" a character;
  // and, in any line, the secrets earlier lines typed where it holds them as words
  // (TypedSecrets.h), but for the command's name and the words it reads as its own (a point, the
  // seconds of `wait`: ConsoleCommand::readsAsItsOwn). `secret` tells whether it typed into a secure field (a terminal's history
  // never keeps it).
  std::string shownLine(const std::string& line, bool* secret = nullptr) const;
  std::string shownLine(const ReadLine& line, bool* secret = nullptr) const;
  // Waits in real time (bounded) until `done`, settling and printing on the way.
  WaitEnd waitUntil(const std::function<bool()>& done, double seconds);
  // Whether Ctrl-C has stopped the current command's waits (Ctrl-C is the console's at a terminal,
  // and during a move of the clock).
  bool stoppedByCtrlC() const;
  // The current command's error "stopped by Ctrl-C", once.
  void failStoppedByCtrlC();

 private:
  // At the end of a line: after one marked "!" whose command was not refused, an error naming
  // the line (`command` as shown, shownLine).
  void refusalUnmet(const std::string& command);
  // Brings a clock that follows the wall clock up to it.
  void catchUp();
  // shownLine without the secrets earlier lines typed.
  std::string shownOwnSecrets(const ReadLine& line, bool* secret) const;
  // Where `text` (the line as typed, or as shown) holds the words the line's command reads as its
  // own: its name and those ConsoleCommand::readsAsItsOwn names, each where it stands as typed.
  TypedSecrets::Spared ownWordsIn(const ReadLine& line, std::string_view text) const;
  // The secure field a `type` line types into; null for any other line.
  std::shared_ptr<UITextField> secureFieldTypedInto(const CommandLine& line) const;
  // Keeps what a `type` line types into a secure field as a secret for the rest of the run.
  void keepSecureText(const CommandLine& line);

  CommandReader reader_;
  SandboxControl sandbox_;
  SandboxClock sandboxClock_;
  std::vector<ConsoleCommand> commands_;
  std::map<std::string, std::size_t> byName_;
  bool keepDeviceState_ = false;
  bool ctrlCSaid_ = false;  // the current command said that Ctrl-C stopped it
  // Made by run(): the clock first, then what watches it and what settles on it.
  std::unique_ptr<ApplicationTime> time_;
  std::unique_ptr<ScreenRecord> record_;
  std::unique_ptr<Settler> settler_;
  // While the clock follows the wall clock: the clock's and the wall's time at the last anchor.
  bool realtime_ = false;
  double clockAnchor_ = 0, wallAnchor_ = 0;
};

// The application clock's date and time in local time, as `clock` takes it ("2025-06-01 10:01:03").
std::string dateText(double seconds);
// The time (seconds since 1970) of a local date and time as `clock` takes it ("2025-06-01 10:01"
// or "2025-06-01 10:01:03"); nullopt for a text that names none (a day the month lacks, 24:00).
std::optional<double> dateFromText(const std::string& text);

}  // namespace velnoria
