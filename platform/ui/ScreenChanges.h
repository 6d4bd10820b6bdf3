#pragma once
// What changes the screen, told as it happens: a toast put up or gone from the picture, an alert
// or action sheet shown or dismissed, a screen pushed, popped, presented or dismissed, an
// application screen's own state (the main screen's), and a push, presentation or dismissal
// that the platform refused, with its reason. Whoever shows the screen to someone (the
// console of the program velnoria) observes these, so that a screen that comes and goes within
// one turn of the main queue is still seen, in the order things happened.
//
//   const auto token = platform::ui::observeScreenChanges([](const ScreenChange& change) { ... });
//   ...
//   platform::ui::stopObservingScreenChanges(token);
//
// Everything here runs on the main thread: changes are told from the code that makes them, and
// observers are called at once, inside that code. An observer only looks (reads the view tree
// and remembers); it changes nothing on the screen.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class UIView;

namespace platform::ui {

enum class ScreenChangeKind {
  ToastShown,    // a toast is put up (`view`: the toast)
  ToastGone,     // a toast has left the picture: faded out, or taken off the window (`view`)
  AlertShown,    // an alert or action sheet is shown (`view`: it)
  AlertGone,     // an alert or action sheet is dismissed (`view`: it)
  Navigation,    // a navigation controller pushed, popped or ended a transition (`view`: its view)
  Presentation,  // a screen was presented or dismissed (`view`: the presented screen's view)
  ScreenState,   // an application screen entered a state of its own and shows it (`view`: its view)
  Refused,       // a push, presentation or dismissal was refused; nothing changed (`refusal`: what)
};

struct ScreenChange {
  ScreenChangeKind kind;
  std::shared_ptr<UIView> view;
  // For Refused: what was refused and why, as words that follow "refused to"
  // ("present UINavigationController on UINavigationController (a dismissal is under way)").
  std::string refusal;
};

using ScreenChangeObserver = std::function<void(const ScreenChange&)>;

// Adds an observer; the token takes it away again.
std::uint64_t observeScreenChanges(ScreenChangeObserver observer);
void stopObservingScreenChanges(std::uint64_t token);
// Tells every observer, in the order they came.
void tellScreenChange(ScreenChangeKind kind, const std::shared_ptr<UIView>& view = nullptr);
// Tells every observer that the platform refused a step (a Refused change); with no observer, writes
// it to the error stream as "CLASS: cannot WHAT" instead (an observer shows it as it shows the
// screen: the console once, in its own output).
void tellRefusal(const char* refuser, const std::string& refusal);

}  // namespace platform::ui
