#include "platform/ui/UITouchDelivery.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/core/Dispatch.h"
#include "platform/core/ThreadChecks.h"
#include "platform/ui/UIAlertView.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIControl.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UIScreen.h"
#include "platform/ui/UIScrollView.h"
#include "platform/ui/UISegmentedControl.h"
#include "platform/ui/UITableView.h"
#include "platform/ui/UITextField.h"
#include "platform/ui/UITextView.h"
#include "platform/ui/UITouch.h"
#include "platform/ui/UIWindow.h"

namespace platform::ui {

namespace {

std::shared_ptr<UIWindow> windowOf(const std::shared_ptr<UIView>& view) {
  std::shared_ptr<UIView> v = view;
  while (v && v->superview()) v = v->superview();
  return std::dynamic_pointer_cast<UIWindow>(v);
}

CGPoint inView(const UIView& view, CGPoint screenPoint) { return view.convertPointFromView(screenPoint, nullptr); }

CGRect intersection(const CGRect& a, const CGRect& b) {
  const CGRect r = CGRectStandardize(a), q = CGRectStandardize(b);
  const CGFloat x0 = std::max(r.origin.x, q.origin.x), y0 = std::max(r.origin.y, q.origin.y);
  const CGFloat x1 = std::min(r.origin.x + r.size.width, q.origin.x + q.size.width);
  const CGFloat y1 = std::min(r.origin.y + r.size.height, q.origin.y + q.size.height);
  if (x1 <= x0 || y1 <= y0) return CGRectZero;
  return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

bool directionMatches(const UISwipeGestureRecognizer& swipe, UISwipeGestureRecognizerDirection direction) {
  return (swipe.direction() & direction) != 0;
}

}  // namespace

std::shared_ptr<UIView> hitTestScreenPoint(CGPoint point, const std::shared_ptr<UIEvent>& aimed) {
  // A shown alert or action sheet takes every touch, on its buttons or beside them.
  if (auto alert = UIModalAlert::topmostAlert()) return alert;
  const auto windows = UIApplication::sharedApplication()->windows();
  const auto event = aimed ? aimed : std::make_shared<UIEvent>();
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    const auto& window = *it;
    if (window->isHidden()) continue;
    if (auto hit = window->hitTestWithEvent(inView(*window, point), event)) return hit;
  }
  return nullptr;
}

std::optional<CGRect> visibleRectOnScreen(const UIView& view) {
  CGRect seen = view.convertRectToView(view.bounds(), nullptr);
  for (auto v = view.superview(); v; v = v->superview()) {
    const CGRect limit = v->convertRectToView(v->bounds(), nullptr);
    seen = intersection(seen, limit);
    if (CGRectIsEmpty(seen)) return std::nullopt;
  }
  if (CGRectIsEmpty(seen)) return std::nullopt;
  return seen;
}

std::optional<CGPoint> visibleCentreOnScreen(const UIView& view) {
  const auto seen = visibleRectOnScreen(view);
  if (!seen) return std::nullopt;
  return CGPoint{CGRectGetMidX(*seen), CGRectGetMidY(*seen)};
}

std::shared_ptr<UIView> coveringViewAt(const std::shared_ptr<UIView>& target, CGPoint screenPoint,
                                       const std::shared_ptr<UIEvent>& event) {
  if (!target) return nullptr;
  auto hit = hitTestScreenPoint(screenPoint, event);
  // A view that takes no touches itself is reached through the nearest view above it that does.
  std::shared_ptr<UIView> anchor = target;
  while (anchor && !anchor->isUserInteractionEnabled()) anchor = anchor->superview();
  if (!anchor) anchor = target;
  if (hit && hit->isDescendantOfView(anchor.get())) return nullptr;
  if (!hit) return target->superview() ? target->superview() : target;
  // The frontmost tree in front of the target: the hit view's ancestor just below the two views'
  // nearest common ancestor.
  std::unordered_set<const UIView*> aboveTarget;
  for (auto v = anchor; v; v = v->superview()) aboveTarget.insert(v.get());
  std::shared_ptr<UIView> child = hit;
  for (auto v = hit; v; v = v->superview()) {
    auto parent = v->superview();
    if (!parent) return v;  // another window: the window
    if (aboveTarget.count(parent.get())) {
      child = v;
      break;
    }
  }
  // The hit view holds the target (the point is outside a superview's bounds, or the target
  // cannot take touches): that view is what the finger meets.
  return aboveTarget.count(child.get()) ? hit : child;
}

std::shared_ptr<UITableView> tableOfCell(const std::shared_ptr<UITableViewCell>& cell) {
  if (!cell) return nullptr;
  for (auto v = cell->superview(); v; v = v->superview())
    if (auto table = std::dynamic_pointer_cast<UITableView>(v)) return table->indexPathForCell(cell) ? table : nullptr;
  return nullptr;
}

bool scrollIntoView(const std::shared_ptr<UIView>& view) {
  if (!view) return false;
  for (auto v = view->superview(); v; v = v->superview()) {
    auto scroll = std::dynamic_pointer_cast<UIScrollView>(v);
    if (!scroll || !scroll->isScrollEnabled()) continue;
    // In the scroll view's own coordinates, which are its content's: its bounds are the part of
    // the content in sight.
    const CGRect content = view->convertRectToView(view->bounds(), scroll.get());
    if (CGRectContainsRect(scroll->bounds(), content)) continue;
    if (auto cell = std::dynamic_pointer_cast<UITableViewCell>(view); cell && tableOfCell(cell) == scroll) {
      auto table = std::static_pointer_cast<UITableView>(scroll);
      table->scrollToRowAtIndexPathAtScrollPositionAnimated(table->indexPathForCell(cell), UITableViewScrollPositionNone,
                                                            false);
    } else {
      scroll->scrollRectToVisibleAnimated(content, false);
    }
    scroll->layoutIfNeeded();
  }
  return visibleCentreOnScreen(*view).has_value();
}

namespace {

// A tap on an alert or action sheet: the button under the finger is chosen; elsewhere on the
// screen the alert swallows the tap.
TapResult tapAlert(const std::shared_ptr<UIModalAlert>& alert, CGPoint point, TapResult result) {
  const auto index = alert->buttonIndexAtScreenPoint(point, UIScreen::mainScreen()->bounds().size);
  if (index >= 0 && alert->tapButtonAtIndex(index)) {
    result.answered = alert;
    result.outcome = TapOutcome::Delivered;
  }
  return result;
}

// The least a finger needs: a bar item takes taps in an area at least this wide and high,
// centred on where it shows.
constexpr CGFloat kBarItemTouchSize = 44;

CGRect barItemTouchArea(const CGRect& shown) {
  const CGRect r = CGRectStandardize(shown);
  return CGRectInset(r, -std::max<CGFloat>(0, (kBarItemTouchSize - r.size.width) / 2),
                     -std::max<CGFloat>(0, (kBarItemTouchSize - r.size.height) / 2));
}

// How far a point is from a rectangle (0 inside it).
CGFloat distanceFrom(const CGRect& rect, CGPoint p) {
  const CGRect r = CGRectStandardize(rect);
  const CGFloat dx = std::max({r.origin.x - p.x, CGFloat(0), p.x - (r.origin.x + r.size.width)});
  const CGFloat dy = std::max({r.origin.y - p.y, CGFloat(0), p.y - (r.origin.y + r.size.height)});
  return std::hypot(dx, dy);
}

// An item of a navigation bar a finger can touch: a part the bar draws of its own (the back
// button, an item without a view), or an item's own view.
struct BarItemShown {
  std::optional<UINavigationBar::TouchablePart> part;
  std::shared_ptr<UIView> view;
  CGRect frame;  // where it shows, in the bar's coordinates
};

// The item a tap at a point of the bar goes to: the nearest one whose touch area holds it.
std::optional<BarItemShown> barItemNearest(const UINavigationBar& bar, CGPoint inBar) {
  std::vector<BarItemShown> items;
  for (const auto& part : bar.touchableParts()) items.push_back({part, nullptr, part.frame});
  if (auto top = bar.topItem()) {
    for (const auto* side : {&top->storedLeftBarButtonItems(), &top->storedRightBarButtonItems()})
      for (const auto& item : *side) {
        auto view = item->customView();
        if (view && view->isDescendantOfView(&bar) && view->canReceiveTouches())
          items.push_back({std::nullopt, view, view->convertRectToView(view->bounds(), &bar)});
      }
  }
  std::optional<BarItemShown> nearest;
  CGFloat best = 0;
  for (auto& item : items) {
    if (!CGRectContainsPoint(barItemTouchArea(item.frame), inBar)) continue;
    const CGFloat d = distanceFrom(item.frame, inBar);
    if (!nearest || d < best) {
      best = d;
      nearest = std::move(item);
    }
  }
  return nearest;
}

// A tap on a part the bar draws of its own.
TapOutcome tapBarPart(UINavigationBar& bar, const UINavigationBar::TouchablePart& part) {
  if (!part.item) return bar.tapBackButton() ? TapOutcome::Delivered : TapOutcome::Unanswered;
  if (!part.item->isEnabled()) return TapOutcome::Disabled;
  return part.item->tap() ? TapOutcome::Delivered : TapOutcome::Unanswered;
}

// The point of a rectangle nearest to `p`, inside it.
CGPoint nearestPointInside(const CGRect& rect, CGPoint p) {
  const CGRect r = CGRectStandardize(rect);
  const CGFloat mx = std::min<CGFloat>(0.5, r.size.width / 2), my = std::min<CGFloat>(0.5, r.size.height / 2);
  return {std::clamp(p.x, r.origin.x + mx, r.origin.x + r.size.width - mx),
          std::clamp(p.y, r.origin.y + my, r.origin.y + r.size.height - my)};
}

TapResult deliverFrom(const std::shared_ptr<UIView>& from, CGPoint point, TapResult result);

// A tap on a navigation bar where no view of it answered: the nearest item within its touch
// area takes it (an item's own view as a tap at its nearest point). Nullopt when none is near,
// or the finger is already on the nearest item's view, which answered nothing.
std::optional<TapResult> tapBarNear(const std::shared_ptr<UINavigationBar>& bar, CGPoint point, const TapResult& result) {
  const CGPoint inBar = inView(*bar, point);
  auto nearest = barItemNearest(*bar, inBar);
  if (!nearest) return std::nullopt;
  if (nearest->part) {
    TapResult tapped = result;
    tapped.answered = bar;
    tapped.outcome = tapBarPart(*bar, *nearest->part);
    return tapped;
  }
  if (CGRectContainsPoint(nearest->frame, inBar)) return std::nullopt;
  const CGPoint at = bar->convertPointToView(nearestPointInside(nearest->frame, inBar), nullptr);
  auto hit = nearest->view->hitTestWithEvent(inView(*nearest->view, at), std::make_shared<UIEvent>());
  if (!hit) return std::nullopt;
  return deliverFrom(hit, at, result);
}

// The tap at a screen point, answered by the first view from `from` up that answers it.
TapResult deliverFrom(const std::shared_ptr<UIView>& from, CGPoint point, TapResult result) {
  for (auto v = from; v; v = v->superview()) {
    if (auto bar = std::dynamic_pointer_cast<UINavigationBar>(v)) {
      if (auto tapped = tapBarNear(bar, point, result)) return *tapped;
    }
    if (auto control = std::dynamic_pointer_cast<UIControl>(v)) {
      result.answered = control;
      if (!control->isEnabled()) {
        result.outcome = TapOutcome::Disabled;
        return result;
      }
      bool tapped = false;
      if (auto segments = std::dynamic_pointer_cast<UISegmentedControl>(control); segments && segments->numberOfSegments() > 0) {
        const CGRect b = segments->bounds();
        const CGFloat at = inView(*segments, point).x - b.origin.x;
        const auto n = segments->numberOfSegments();
        const auto index = std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor(at * n / std::max<CGFloat>(b.size.width, 1))), 0, n - 1);
        tapped = segments->simulateTapOnSegment(index);
      } else {
        tapped = control->simulateTap();
        // A finger on a text field begins editing there (when its delegate lets it).
        if (auto field = std::dynamic_pointer_cast<UITextField>(control); tapped && field && !field->isFirstResponder())
          field->becomeFirstResponder();
      }
      result.outcome = tapped ? TapOutcome::Delivered : TapOutcome::Disabled;
      return result;
    }
    for (const auto& recognizer : v->gestureRecognizers()) {
      auto tap = std::dynamic_pointer_cast<UITapGestureRecognizer>(recognizer);
      if (tap && tap->simulateTapAt(inView(*v, point))) {
        result.answered = v;
        result.outcome = TapOutcome::Delivered;
        return result;
      }
    }
    if (auto text = std::dynamic_pointer_cast<UITextView>(v); text && text->isEditable()) {
      if (!text->isFirstResponder()) text->becomeFirstResponder();
      result.answered = text;
      result.outcome = TapOutcome::Delivered;
      return result;
    }
    if (auto cell = std::dynamic_pointer_cast<UITableViewCell>(v)) {
      if (auto table = tableOfCell(cell)) {
        auto indexPath = table->indexPathForCell(cell);
        // The row lights up under the finger, then the table selects it.
        cell->setHighlighted(true);
        cell->setHighlighted(false);
        if (table->simulateTapRowAtIndexPath(indexPath)) {
          result.answered = cell;
          result.outcome = TapOutcome::Delivered;
          return result;
        }
      }
    }
  }
  return result;
}

}  // namespace

TapResult deliverTap(CGPoint point) {
  platform::assertMainThread();
  TapResult result;
  result.hit = hitTestScreenPoint(point);
  if (auto alert = std::dynamic_pointer_cast<UIModalAlert>(result.hit)) return tapAlert(alert, point, result);
  return deliverFrom(result.hit, point, result);
}

std::vector<std::shared_ptr<UISwipeGestureRecognizer>> swipeRecognizersAt(CGPoint point,
                                                                           UISwipeGestureRecognizerDirection direction) {
  platform::assertMainThread();
  std::vector<std::shared_ptr<UISwipeGestureRecognizer>> found;
  for (auto v = hitTestScreenPoint(point); v; v = v->superview()) {
    for (const auto& recognizer : v->gestureRecognizers()) {
      auto swipe = std::dynamic_pointer_cast<UISwipeGestureRecognizer>(recognizer);
      if (swipe && directionMatches(*swipe, direction)) found.push_back(swipe);
    }
  }
  return found;
}

TouchDrag::TouchDrag(CGPoint from, CGPoint heading) : from_(from) {
  platform::assertMainThread();
  auto hit = hitTestScreenPoint(from);
  if (!hit) return;
  for (auto v = hit; v; v = v->superview()) {
    for (const auto& recognizer : v->gestureRecognizers()) {
      auto pan = std::dynamic_pointer_cast<UIPanGestureRecognizer>(recognizer);
      if (!pan || !pan->simulatePanState(UIGestureRecognizerStateBegan, inView(*v, from))) continue;
      pan_ = pan;
      receiver_ = v;
      return;
    }
    auto scroll = std::dynamic_pointer_cast<UIScrollView>(v);
    if (!scroll) continue;
    const CGPoint start = scroll->contentOffset();
    if (!scroll->beginDragging(heading)) continue;
    scroll_ = scroll;
    scrollStart_ = start;
    receiver_ = scroll;
    return;
  }
  // Nothing pans or scrolls: the view under the finger gets the raw touches when it lifts.
  receiver_ = hit;
}

void TouchDrag::moveTo(CGPoint point) {
  if (pan_) pan_->simulatePanState(UIGestureRecognizerStateChanged, inView(*receiver_, point));
  else if (scroll_) scroll_->dragBy({point.x - from_.x, point.y - from_.y});
}

DragResult TouchDrag::liftAt(CGPoint point, CGPoint velocity) {
  DragResult result;
  auto receiver = std::exchange(receiver_, nullptr);
  if (!receiver) return result;
  if (auto pan = std::exchange(pan_, nullptr)) {
    pan->simulatePanState(UIGestureRecognizerStateEnded, inView(*receiver, point));
    result.view = receiver;
    result.recognized = true;
    return result;
  }
  if (auto scroll = std::exchange(scroll_, nullptr)) {
    scroll->endDraggingWithVelocity(velocity);
    result.view = scroll;
    result.startOffset = scrollStart_;
    return result;
  }
  auto window = windowOf(receiver);
  if (!window) return result;
  // The raw touches go to the hit view and up its chain: the first control there tracks them.
  std::shared_ptr<UIControl> control;
  for (auto v = receiver; v && !control; v = v->superview()) control = std::dynamic_pointer_cast<UIControl>(v);
  const bool liftsInside = control && control->isEnabled() && control->touchEndsInside(inView(*control, point));
  if (!window->simulateTouchFromTo(inView(*window, from_), inView(*window, point))) return result;
  result.view = receiver;
  result.controlAnswered = liftsInside;
  return result;
}

}  // namespace platform::ui
