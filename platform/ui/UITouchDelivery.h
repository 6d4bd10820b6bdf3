#pragma once
// How a finger's touches reach the views: the screen's event delivery.
//
// While an alert or action sheet is shown, the topmost one takes every touch: a tap on one of
// its buttons (where UIModalAlert::drawOnScreen draws it) chooses that button, any other touch
// anywhere on the screen does nothing. Otherwise a touch at a point of the screen goes to the
// deepest view that holds the point, is shown (not hidden, alpha at least 0.01) and takes
// touches, the frontmost window and the frontmost subview first (UIView::hitTestWithEvent).
// From that view up through its superviews, the first view that answers the touch gets it:
//   - a navigation bar, on its items: each takes taps in an area at least 44 points wide and
//     high centred on where it shows, and the nearest item whose area holds the point gets the
//     tap. The back button pops and an item without a view sends its action (where the bar
//     draws them: UINavigationBar::touchableParts), a disabled item swallows the tap; an item's
//     own view is tapped at its point nearest the finger;
//   - a control: an enabled control is tapped (a segmented control on the segment under the
//     finger; a text field then begins editing); a disabled one swallows the tap;
//   - an editable text view, which begins editing;
//   - a view with a tap recogniser that can fire;
//   - a table's cell: the table selects its row as a finger does (highlight, then the delegate's
//     willSelect / didSelect).
// A swipe or a drag goes to the first view from the hit view up with a swipe recogniser of that
// direction or a pan recogniser that may begin there, else to the first scroll view that can
// scroll the way the finger moves, which moves with the finger and decelerates (or bounces back,
// or snaps to a page) on the platform clock (UIScrollView's dragging).
//
// This is the screen's side of a touch. The finger that makes the touches (a tap at a point, a
// swipe, a drag over time: what tests and tools press) is platform/ui/UIFinger.h, which reaches
// the views only through the entries below.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/UIGeometry.h"
#include "platform/ui/UIGestureRecognizer.h"

class UIEvent;
class UIView;
class UIWindow;
class UIScrollView;
class UITableView;
class UITableViewCell;

namespace platform::ui {

// The view a touch at a screen point lands on: the topmost alert or action sheet while one is
// shown, else the view across the application's shown windows (the last window to join in
// front); null when none takes it. With an event aimed at rest (UIEvent::aimedAtRest), where it
// will land once the animations under way have ended.
std::shared_ptr<UIView> hitTestScreenPoint(CGPoint point, const std::shared_ptr<UIEvent>& event = nullptr);

// The visible part of a view in screen coordinates: its frame cut by every ancestor's bounds.
// Null when no part of it shows.
std::optional<CGRect> visibleRectOnScreen(const UIView& view);
// The centre of that part (a row scrolled half out of its table is touched at the middle of what
// shows). Null when no part of it shows.
std::optional<CGPoint> visibleCentreOnScreen(const UIView& view);

// Where a touch at a screen point meant for `target` lands, when it does not reach it: the
// frontmost view of the tree in front of the target that holds the point (the child, below the
// target's and the hit view's nearest common ancestor, on the hit view's side; the hit view's
// window when they share none; the alert or action sheet shown, which covers every window).
// Null when the touch reaches the target or a view inside it (a target that takes no touches
// itself, such as a label, is reached through the view that holds it and takes them). The event,
// as hitTestScreenPoint's.
std::shared_ptr<UIView> coveringViewAt(const std::shared_ptr<UIView>& target, CGPoint screenPoint,
                                       const std::shared_ptr<UIEvent>& event = nullptr);

// What a tap delivered.
enum class TapOutcome {
  Delivered,  // a view answered the tap
  Disabled,   // the finger landed on a disabled control
  Unanswered  // no view under the finger answers taps (or nothing is there)
};
struct TapResult {
  TapOutcome outcome = TapOutcome::Unanswered;
  std::shared_ptr<UIView> hit;       // the view the touch landed on
  std::shared_ptr<UIView> answered;  // the view that answered it
};
// A tap (a touch down and up at one screen point) delivered as described above.
TapResult deliverTap(CGPoint point);

// The table a cell is placed in, or null.
std::shared_ptr<UITableView> tableOfCell(const std::shared_ptr<UITableViewCell>& cell);
// Scrolls every scroll view above `view` (the innermost first) the least that shows the view's
// frame, as a finger would before touching it; a scroll view that shows it whole already stays
// where it is. True when it shows at the end.
bool scrollIntoView(const std::shared_ptr<UIView>& view);

// The swipe recognisers of that direction that a swipe at a screen point reaches, the nearest
// first: from the hit view up (none: the swipe drags what pans or scrolls there).
std::vector<std::shared_ptr<UISwipeGestureRecognizer>> swipeRecognizersAt(CGPoint point,
                                                                           UISwipeGestureRecognizerDirection direction);

// What a drag did. `view` is the view it went to (a pan recogniser's view, a scroll view, or the
// view that got the raw touches), null when nothing took it; `recognized` tells that a pan
// recogniser recognised it, `controlAnswered` that the finger lifted inside the enabled control
// it was put down on (a touch up inside: a button's tap, a segment chosen; a touch up outside
// answers nothing). For a scroll view that followed the drag, `startOffset` is where its content
// stood when the finger came down: once it has settled, an offset elsewhere (another page) is what
// the drag moved; a scroll view that only got the raw touches has none.
struct DragResult {
  std::shared_ptr<UIView> view;
  bool recognized = false;
  bool controlAnswered = false;
  std::optional<CGPoint> startOffset;
};

// One finger's drag as the screen delivers it. Put down at `from` and moving the way `heading`
// points, it goes to the first pan recogniser from the hit view up that may begin there, else to
// the first scroll view that can be dragged that way (which begins dragging: a scroll view whose
// content fits along the finger's way lets the drag go on to the one that holds it), else to the
// hit view as raw touches (delivered whole when the finger lifts; a control there tracks them:
// UIControl::touchesBeganWithEvent).
class TouchDrag {
 public:
  TouchDrag(CGPoint from, CGPoint heading);
  // The view the drag goes to; null when nothing is under the finger.
  const std::shared_ptr<UIView>& receiver() const { return receiver_; }
  // Whether the receiver follows each move (a pan recogniser or a scroll view).
  bool followsMoves() const { return pan_ || scroll_; }
  // The finger has moved to a screen point.
  void moveTo(CGPoint point);
  // The finger lifts at a screen point moving at `velocity` (points a second): what the drag did.
  DragResult liftAt(CGPoint point, CGPoint velocity);

 private:
  CGPoint from_;
  std::shared_ptr<UIView> receiver_;
  std::shared_ptr<UIPanGestureRecognizer> pan_;
  std::shared_ptr<UIScrollView> scroll_;
  CGPoint scrollStart_{};
};

}  // namespace platform::ui
