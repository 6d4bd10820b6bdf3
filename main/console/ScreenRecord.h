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
//   record.beginCommand(false);
//   record.result("ok: tapped 立即试用");      // then what waited for it
//   record.endCommand(false);                  // what it showed is the last command's record
//
// The record of a command is what the application showed during it: each screen printed (its head
// line included), the toasts' lines, and the application's own events (the URL opened, the
// purchase waiting for the buyer: "opened: URL", "store: ID PRODUCT waits for the buyer", without
// the hint in brackets that their printed lines add); never the echo, a result line, a note about
// the wait, the console's hints, or what a command says of its own (a list, the sandbox's
// answers), which is printed and not kept. The expectations look at the record of the last
// command that did something: a command that only looks (`screen`, `expect`, ...) or that was
// refused adds what appeared during it and leaves the record otherwise as it was.
//
// Beside the record, the console's own words printed during that command (its result line, its
// notes and its output, an event's line with its hint) are kept apart as printed, so that a failed
// expectation can say that its text stood only there; those of a command that only looks or was
// refused are not kept (a look may print a request log of tens of megabytes).
//
// Every text the console prints comes out here, and none shows a secret of the line whose command
// runs: where a result, a note, a list or a screen quotes a part of the line that holds one (a
// word, the text after the command's first words), the part stands masked as the line's echo
// shows it, whichever command or library made the text (maskWhilePrinting). Nor does it show,
// for the rest of the run, a secret an earlier line typed, or a text typed into a secure field,
// where it stands as a word (typedSecrets), but in the console's own words: the texts come marked
// (PrintedText.h), so that "ok:" stays "ok:" after a password "ok" was typed, while a screen's
// text, a toast or a send's answer that holds it shows it masked. No control character reaches
// the terminal: each but the line end shows as an escape (sandbox/ShownText.h), whoever made the
// text; a text from outside (a server's answer shown in a toast or a label) shows its line ends
// as escapes too where it stands on one line, and of a toast's or an alert's several lines each
// after the first indented under where the text began, so that none passes for a line the
// console wrote.
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "main/console/CommandReader.h"
#include "main/console/TypedSecrets.h"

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
  // A command begins: what it brings waits for its result line. The words of one that only looks
  // are printed and not kept.
  void beginCommand(bool onlyLooks);
  // The command's own run has ended (its result line is out): what comes now is printed at once.
  void endCommandRun();
  // The command has ended: what it showed (and its own words) becomes the record of the last
  // command, or what it showed is added to that record when the command only looked or was
  // refused.
  void endCommand(bool onlyLookedOrRefused);
  // The command's result line ("ok: ..." or "error: ..."), then what waited for it.
  void result(const std::string& line);
  // Whether the current command printed its result line.
  bool reported() const { return reported_; }
  // A line of the command's own output besides its result (a list, an answer), after the result
  // line; not kept.
  void say(const std::string& line);
  // A line about the command's progress: printed at once, before the result line when that is
  // still to come.
  void progress(const std::string& line);
  // The parts of the line now run that hold a secret (ReadLine::quotedSecrets): from now on, until
  // the next line, each stands masked wherever a printed text holds it.
  void maskWhilePrinting(std::vector<QuotedSecret> secrets) { secrets_ = std::move(secrets); }
  // The secrets typed so far, masked in whatever is printed for the rest of the run.
  TypedSecrets& typedSecrets() { return typed_; }
  const TypedSecrets& typedSecrets() const { return typed_; }
  // Runs `call` and answers the pushes, presentations and dismissals the platform refused during
  // it, which the caller reports in its answer; a refusal at any other time (of a step the
  // application took) is printed as a change of the screen, "refused: " and the platform's words.
  std::vector<std::string> refusalsDuring(const std::function<void()>& call);

  // ---- the screen
  // The screen as printed.
  std::string screenText() const;
  // Prints the screen as it stands, with the views that take touches numbered when asked (not
  // kept: it is what the screen shows now).
  void printScreen(bool numbered);
  // Shows the screen when what it shows changed since it was last printed.
  void printScreenIfChanged();
  // The end of a turn: a main-queue task has run, or a command's own touches are done.
  void endOfTurn();
  // Prints what appeared since the last look: the end of the turn, then the screen again when
  // main-queue work ran or a command acted since (a view shown or hidden, a fade ended); while a
  // view waits for the layout pass, the next look does it.
  void observe();
  // A command or a move of the clock may have changed the screen: the next look looks.
  void mayHaveChanged() { mayHaveChanged_ = true; }

  // What the application showed during the last command that did something (with what showed
  // during the looks since).
  const std::string& lastCommandShowed() const { return lastShown_; }
  // What the application has shown so far during the current command.
  const std::string& shownSoFar() const { return shown_; }
  // The first line of the console's own words, printed during the last command that did
  // something, that holds `text` (without its line end); empty when none does.
  std::string ownWordsHolding(const std::string& text) const;

 private:
  struct ShownToast {
    std::weak_ptr<UIView> view;
    std::string text;
  };
  void print(const std::string& text);
  // Prints at once, whether or not the result line has come.
  void printNow(const std::string& text);
  // Prints what the application showed (`printed`, marked as PrintedText.h says), and keeps it in
  // the current command's record as it is (`shown`).
  void show(const std::string& shown, const std::string& printed);
  // Prints an event of the application's ("opened: " URL, "store: " ID PRODUCT " waits for the
  // buyer") with the console's hint in brackets after it, keeping the event alone in the record
  // and the printed line among the console's own words.
  void showEvent(const std::string& head, const std::string& what, const std::string& tail, const std::string& hint);
  // Keeps a printed text of the console's own among the current command's words, as printed.
  void keepSaid(const std::string& text);
  // The screen as printed: the console's own words but for the texts the views show.
  std::string printedScreenText() const;
  // What the platform tells of the screen as it happens: a toast's line at once, a state of the
  // main screen printed at once, other changes (alerts, screens pushed or presented) looked at
  // when the turn that made them ends and the layout pass has laid out what they marked, as the
  // handset draws its next frame (UIView::awaitsLayoutPass).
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
  std::string shown_;      // what the application showed during the current command
  std::string lastShown_;  // the same, of the last command that did something
  bool commandLooks_ = false;  // the current command only looks: its words are not kept
  std::string said_;           // the console's own words printed during the current command
  std::string lastSaid_;       // the same, of the last command that did something
  std::vector<QuotedSecret> secrets_;  // of the line now run, longest first
  TypedSecrets typed_;
  std::vector<std::string>* takenRefusals_ = nullptr;  // while refusalsDuring runs its call
};

}  // namespace velnoria
