#pragma once
// How a finger's touches reach the views: the screen's event delivery.
//
// While an alert or action sheet is shown, the topmost one takes every touch: a tap on one of
// its buttons (where UIModalAlert::drawOnScreen draws it) chooses that button, any other touch
// anywhere on the screen does nothing. Otherwise a touch at a point of the screen goes to the
// deepest view that holds the point, is shown (not hidden, alpha at least 0.01) and takes
// touches, the frontmost window and the frontmost subview first (UIView::hitTestWithEvent).
// From that view up through its superviews, the first view that answers the touch gets it:
//   - a navigation bar, on what it draws of its own (UINavigationBar::touchableParts): the back
//     button pops, an item without a view sends its action; a disabled item swallows the tap;
//   - a control: an enabled control is tapped (a segmented control on the segment under the
//     finger; a text field then begins editing); a disabled one swallows the tap;
//   - an editable text view, which begins editing;
//   - a view with a tap recogniser that can fire;
//   - a table's cell: the table selects its row as a finger does (highlight, then the delegate's
//     willSelect / didSelect).
// A swipe or a drag goes to the first view from the hit view up with a swipe recogniser of that
// direction or a pan recogniser that may begin there, else to the first scroll view that can
// scroll, which moves with the finger and decelerates (or bounces back, or snaps to a page) on
// the platform clock.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/UIGeometry.h"
#include "platform/ui/UIGestureRecognizer.h"

class UIView;
class UIWindow;
class UIScrollView;
class UITableView;
class UITableViewCell;

namespace platform::ui {

// The view a touch at a screen point lands on: the topmost alert or action sheet while one is
// shown, else the view across the application's shown windows (the last window to join in
// front); null when none takes it.
std::shared_ptr<UIView> hitTestScreenPoint(CGPoint point);

// The centre of a view's visible part in screen coordinates: its frame cut by every ancestor's
// bounds (a row scrolled half out of its table is touched at the middle of what shows).
// Null when no part of it shows.
std::optional<CGPoint> visibleCentreOnScreen(const UIView& view);

// Where a touch at a screen point meant for `target` lands, when it does not reach it: the
// frontmost view of the tree in front of the target that holds the point (the child, below the
// target's and the hit view's nearest common ancestor, on the hit view's side; the hit view's
// window when they share none; the alert or action sheet shown, which covers every window).
// Null when the touch reaches the target or a view inside it (a target that takes no touches
// itself, such as a label, is reached through the view that holds it and takes them).
std::shared_ptr<UIView> coveringViewAt(const std::shared_ptr<UIView>& target, CGPoint screenPoint);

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
// A tap of one finger at a screen point, as described above.
TapResult tapAtScreenPoint(CGPoint point);

// The table a cell is placed in, or null.
std::shared_ptr<UITableView> tableOfCell(const std::shared_ptr<UITableViewCell>& cell);
// Scrolls every scroll view above `view` (the innermost first) the least that shows the view's
// frame, as a finger would before touching it. True when it shows at the end.
bool scrollIntoView(const std::shared_ptr<UIView>& view);

// ---- a finger dragging a scroll view's content (the platform's scroll machinery)
// How long a deceleration (or a bounce back, or the snap to a page) lasts on the platform clock.
inline constexpr double kDecelerationSeconds = 0.5;
// A flick faster than this (points a second) turns a paging view's page.
inline constexpr CGFloat kPageFlickVelocity = 250;
// Whether the content can be dragged at all: scrolling on, a touch can reach the view, and the
// content (with its insets) larger than the view on one axis, or the view bounces.
bool canBeDragged(const UIScrollView& scroll);
// A finger begins to drag: a running deceleration stops where it is, the delegate hears
// willBeginDragging. False when the view cannot be dragged.
bool beginDragging(UIScrollView& scroll);
// The finger has moved by `translation` since the drag began: the content follows it, beyond its
// edges at half the finger's move when the view bounces, else held at them.
void dragBy(UIScrollView& scroll, CGPoint translation);
// The finger lifts moving at `velocity` (points a second, the finger's): the delegate hears
// didEndDragging; the content then glides to its resting place over kDecelerationSeconds on the
// platform clock (a paging view to the page the flick points at, or the nearest; any view back
// within its content), hearing didScroll on the way and didEndDecelerating at the end.
void endDraggingWithVelocity(UIScrollView& scroll, CGPoint velocity);
bool isDragging(const UIScrollView& scroll);
bool isDecelerating(const UIScrollView& scroll);

// A swipe of one finger across the screen point. `between` moves the clock for the swipe's short
// duration (may be empty). False when nothing under the finger answers a swipe that way.
bool swipeAtScreenPoint(CGPoint point, UISwipeGestureRecognizerDirection direction,
                        const std::function<void(double)>& between = {});
// A finger put down at `from`, moved to `to` over `seconds` in small steps (`between` moves the
// clock between them) and lifted. Answers the view that followed the finger (a pan recogniser's
// view, a scroll view, or the view that got the raw touches), or null when none did.
std::shared_ptr<UIView> dragOnScreen(CGPoint from, CGPoint to, double seconds,
                                     const std::function<void(double)>& between = {});

}  // namespace platform::ui
