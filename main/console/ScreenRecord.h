#pragma once
// What the console prints, and the record of what the last command printed.
//
// It watches the screen as the platform tells of it (platform/ui/ScreenChanges.h) and prints what
// appears: every new screen (a head line with the main screen's state, the dial's, the bandwidth
// and the trial's seconds, then the view tree), each toast shown and gone, each URL the
// application opens outside itself and each purchase that the store begins to hold for the buyer.
// A command's result line comes first: what the command brings while it runs waits for it, and
// lines about the wait itself (`progress`) are printed at once.
//
//   record.beginCommand();
//   record.result("ok: tapped 立即试用");      // then what waited for it
//   record.endCommand(true);                   // what it printed is the last command's record
//
// The record of a command is what it printed; an expectation looks at the record of the last
// command that was not one.
#include <cstdint>
#include <memory>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

class UIView;
namespace platform::ui {
struct ScreenChange;
}

namespace velnoria {

class ApplicationTime;

class ScreenRecord {
 public:
  explicit ScreenRecord(std::ostream& out);
  ~ScreenRecord();
  ScreenRecord(const ScreenRecord&) = delete;
  ScreenRecord& operator=(const ScreenRecord&) = delete;

  // Begins watching the screen as the platform tells of it, and the ends of the main queue's turns
  // on that clock.
  void watch(ApplicationTime& time);
  // From the launch on, a change of the screen is printed (before it, nothing is looked at).
  void launched() { launched_ = true; }

  // ---- a command's output
  // A command begins: what it brings waits for its result line.
  void beginCommand();
  // The command's own run has ended (its result line is out): what comes now is printed at once.
  void endCommandRun();
  // The command has ended; what it printed becomes the record of the last command when `kept`.
  void endCommand(bool kept);
  // The command's result line ("ok: ..." or "error: ..."), then what waited for it.
  void result(const std::string& line);
  // Whether the current command printed its result line.
  bool reported() const { return reported_; }
  // A line of the command's output besides its result (a list), after the result line.
  void say(const std::string& line);
  // A line about the command's progress: printed at once, before the result line when that is
  // still to come.
  void progress(const std::string& line);

  // ---- the screen
  // The screen as printed.
  std::string screenText() const;
  // Prints the screen, with the views that take touches numbered when asked.
  void printScreen(bool numbered);
  // Prints the screen when what it shows changed since it was last printed.
  void printScreenIfChanged();
  // The end of a turn: a main-queue task has run, or a command's own touches are done.
  void endOfTurn();
  // Prints what appeared since the last look: the end of the turn, then the screen again when
  // main-queue work ran or a command acted since (a view shown or hidden, a fade ended).
  void observe();
  // A command or a move of the clock may have changed the screen: the next look looks.
  void mayHaveChanged() { mayHaveChanged_ = true; }

  // What the last command before the current one printed (screens, toasts, lines).
  const std::string& previousOutput() const { return previousOutput_; }
  // What the current command has brought so far (screens, toasts, lines), printed or still
  // waiting for its result line.
  std::string outputSoFar() const { return output_.str() + beforeResult_; }

 private:
  struct ShownToast {
    std::weak_ptr<UIView> view;
    std::string text;
  };
  void print(const std::string& text);
  // Prints at once, whether or not the result line has come.
  void printNow(const std::string& text);
  // What the platform tells of the screen as it happens: a toast's line at once, a state of the
  // main screen printed at once, other changes (alerts, screens pushed or presented) looked at
  // when the turn that made them ends.
  void hear(const platform::ui::ScreenChange& change);
  // Prints the screen when what makes it another one changed.
  void lookAtScreen();
  // Prints the URLs opened and the calls offered since the last look, and the store's purchases
  // that began waiting for the buyer.
  void reportOpened();

  std::ostream& out_;
  ApplicationTime* time_ = nullptr;
  bool launched_ = false;
  bool reported_ = false;     // the current command printed its result line
  bool commandRuns_ = false;  // a command runs: what it brings waits for its result line
  std::string beforeResult_;  // what waits for the result line
  // The main-queue tasks run when the screen was last looked at, and whether a command or a
  // clock move may have changed it since.
  std::uint64_t tasksSeen_ = 0;
  bool mayHaveChanged_ = true;
  // A change heard in the turn under way (an alert, a screen pushed or presented).
  bool screenHeard_ = false;
  std::uint64_t screenChangesToken_ = 0;
  std::string lastScreen_;  // as last printed
  std::string lastShape_;
  std::size_t openedSeen_ = 0;
  std::size_t callsSeen_ = 0;
  std::set<std::string> storeWaitsSeen_;  // the store's transactions named as waiting for the buyer
  std::vector<ShownToast> toasts_;
  std::ostringstream output_;  // the current command's output
  std::string previousOutput_;
};

}  // namespace velnoria
