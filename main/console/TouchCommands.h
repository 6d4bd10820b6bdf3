#pragma once
// The console's touches, as a finger gives them: tap, swipe, drag, scroll and back, and the
// numbered views of `screen` with what each answers.
//
// Every touch goes through the platform's event delivery (platform/ui/UITouchDelivery.h): a
// view named by its text, `#TAG` or `@N` is touched at the centre of what shows of it, after the
// scroll views that hold it have scrolled it into sight, and the touch lands on whatever is in
// front there; a view in front refuses the touch with a line that names it, and a refused
// command puts back every scroll view it moved (under an alert nothing is scrolled). A link
// inside a label (part of its text) is touched at that part of the text. An alert's buttons and a
// navigation bar's back button and items without a view of their own are named by their titles
// (an item with a picture only by the picture's name) and touched where they are drawn; while an
// alert or action sheet is shown, it covers everything else.
//
// A screen on its way in or out gets there before the finger lands: every touch first lets a
// presentation, dismissal, push or pop under way end (letTransitionsEnd), then keeps the scroll
// positions and aims, so what the end of a transition moves is none of the touch's doing. It aims
// as the screen will stand once the animations under way have ended, lets those on its path end
// (letAnimationsOnViewEnd) and a view on its way out over its target go, and only then lands. A
// swipe or a drag is credited only with what it did itself (a recogniser, a control, a scroll
// view that came to rest elsewhere: platform::ui::DragResult).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/UIGeometry.h"

class UIView;

namespace velnoria {

// A command's result line: "ok: TEXT" or "error: TEXT". Made of a text marked as the console
// prints it (PrintedText.h: its own words, the texts from outside): `shown`, and `text` without
// the marks.
struct TouchReply {
  bool ok = false;
  std::string text;
  std::string shown;
  TouchReply() = default;
  TouchReply(bool ok, std::string said);
};

// "X,Y" as a point, each a number as the console reads one.
std::optional<CGPoint> pointIn(const std::string& text);
// "@N" or "#TAG": a view named by a number of the console's.
bool namesANumberedView(const std::string& word);

// Moves the application's clock by some seconds (timers firing, requests settling).
using ClockMover = std::function<void(double seconds)>;

struct TouchCommand {
  std::string name;
  std::string synopsis;
  std::string help;
  // The command's words (the first is its name) and the text after the name as typed.
  std::function<TouchReply(const std::vector<std::string>& words, const std::string& rest, const ClockMover& wait)> run;
};

// tap, swipe, drag, scroll and back.
std::vector<TouchCommand> touchCommands();

// Lets a screen on its way in or out get there first, as a finger waits for it: while a
// presentation, dismissal, push or pop is under way, the clock moves in short steps until none
// is, 1.4 s at most (a few transitions one after another). Empty once none runs; else the one
// still running, in words ("UINavigationController is still being presented or dismissed after
// 1.4 s"), and the touch is refused with them. The touch commands and the keyboard's (type,
// clear, return) run it first.
std::string letTransitionsEnd(const ClockMover& wait);

// Then lets the animations on the finger's path end: while an animation that holds touches
// (UIView::animationHoldsTouches: an animation block moving or fading a view) runs on the view
// the finger will reach or a view above it, the clock moves in the same short steps, 1.4 s at
// most. Empty once none runs; else the view still animated, in words ("SliderUserCenterView is
// still being animated after 1.4 s"). Every touch waits so for its own path, the point's or the
// target's (a finger aims where the screen will stand once the animations have ended), and for a
// view on its way out that covers the point or the target (its touch-taking subviews moved out of
// sight or faded out by an animation block, before a completion takes it away) within the same
// bound; the keyboard's commands for their field's.
std::string letAnimationsOnViewEnd(const std::shared_ptr<UIView>& view, const ClockMover& wait);

// Whether a view is the root view of a screen that a push, pop, presentation or dismissal under
// way takes away (its controller's appearance is ending): it is no longer on the screen for
// `screen`, its numbers and the expectations, though it stays in the tree until the transition
// ends. A view seen through a translucent one (an alert's shade, a dim) is no such view.
bool leavesTheScreen(const UIView& view);

// A view that a finger can use now (some of it on the screen, and a tap there reaches it: the
// hit test lands on it, or on a view inside it that answers no touch), and what it answers ("button", "row", "link", "field", "scroll area", ...), in the order `screen`
// numbers them (the tree's order, back to front). While an alert or action sheet is shown, its
// buttons are the only targets.
struct TouchTarget {
  std::shared_ptr<UIView> view;
  std::string answers;
  // For a part that the view draws of its own and that is no view (an alert's button, the back
  // button or an item without a view on a navigation bar): where it is on the screen, and how
  // `screen` describes it.
  std::optional<CGPoint> point;
  std::string part;
  // For a view whose centre something covers (a backdrop beside a drawer or around a card): a
  // point of it, in its own coordinates, where a tap reaches it.
  std::optional<CGPoint> reach;
};
std::vector<TouchTarget> touchTargets();
// "@N <description> [answers]", one a line.
std::vector<std::string> numberedTouchTargets();

// `tap WHAT`: a title or text, a link's text inside a label, #TAG, @N or X,Y.
TouchReply tapTouchTarget(const std::string& what);

}  // namespace velnoria
