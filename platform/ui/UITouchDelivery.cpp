#include "platform/ui/UITouchDelivery.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_set>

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

// How long a swipe's finger is on the glass, and the steps a drag is cut into.
constexpr double kSwipeSeconds = 0.15;
constexpr int kDragSteps = 8;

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

// ---- dragging

namespace {

constexpr int kDecelerationSteps = 10;

struct DragState {
  std::weak_ptr<UIScrollView> view;
  CGPoint start;
  bool dragging = false;
  bool decelerating = false;
  std::uint64_t generation = 0;
};

// The drags of the scroll views, by view (main thread); an entry of a view that has gone is
// taken as none.
std::map<const UIScrollView*, DragState>& drags() {
  static auto* states = new std::map<const UIScrollView*, DragState>;
  return *states;
}

DragState& stateOf(UIScrollView& scroll) {
  auto& state = drags()[&scroll];
  auto me = std::static_pointer_cast<UIScrollView>(scroll.self());
  if (state.view.lock() != me) state = DragState{me, {}, false, false, state.generation + 1};
  // Drop the entries of views that have gone.
  for (auto it = drags().begin(); it != drags().end();) it = it->second.view.expired() ? drags().erase(it) : std::next(it);
  return drags()[&scroll];
}

const DragState* findState(const UIScrollView& scroll) {
  auto it = drags().find(&scroll);
  if (it == drags().end() || it->second.view.lock().get() != &scroll) return nullptr;
  return &it->second;
}

CGPoint clampOffset(const UIScrollView& scroll, CGPoint p) {
  const CGSize view = scroll.bounds().size, content = scroll.contentSize();
  const UIEdgeInsets inset = scroll.contentInset();
  const CGFloat maxX = std::max<CGFloat>(-inset.left, content.width + inset.right - view.width);
  const CGFloat maxY = std::max<CGFloat>(-inset.top, content.height + inset.bottom - view.height);
  return {std::clamp<CGFloat>(p.x, -inset.left, maxX), std::clamp<CGFloat>(p.y, -inset.top, maxY)};
}

CGPoint restingOffset(const UIScrollView& scroll, CGPoint start, CGPoint velocity) {
  const CGPoint at = scroll.contentOffset();
  if (scroll.isPagingEnabled()) {
    const CGSize page = scroll.bounds().size;
    auto snap = [](CGFloat from, CGFloat now, CGFloat v, CGFloat size) {
      if (size <= 0) return now;
      const CGFloat first = std::round(from / size);
      if (v <= -kPageFlickVelocity) return (first + 1) * size;  // flicked towards the start: the next page
      if (v >= kPageFlickVelocity) return (first - 1) * size;
      return std::round(now / size) * size;
    };
    return clampOffset(scroll, {snap(start.x, at.x, velocity.x, page.width), snap(start.y, at.y, velocity.y, page.height)});
  }
  // The content glides on a little in the flick's direction.
  constexpr CGFloat kGlideSeconds = 0.3;
  return clampOffset(scroll, {at.x - velocity.x * kGlideSeconds, at.y - velocity.y * kGlideSeconds});
}

void decelerateStep(const std::shared_ptr<UIScrollView>& scroll, std::uint64_t generation, CGPoint from, CGPoint to, int step) {
  std::weak_ptr<UIScrollView> weak = scroll;
  platform::DispatchQueue::main().after(kDecelerationSeconds / kDecelerationSteps, [weak, generation, from, to, step] {
    auto me = weak.lock();
    if (!me) return;
    auto& state = stateOf(*me);
    if (state.generation != generation) return;  // a new drag took over
    // Ease out: fast at first, slowing to a stop.
    const double t = static_cast<double>(step) / kDecelerationSteps;
    const double eased = 1 - (1 - t) * (1 - t);
    me->setContentOffset(step == kDecelerationSteps ? to
                                                    : CGPoint{from.x + (to.x - from.x) * eased, from.y + (to.y - from.y) * eased});
    if (step < kDecelerationSteps) return decelerateStep(me, generation, from, to, step + 1);
    stateOf(*me).decelerating = false;
    if (auto d = me->delegate()) d->scrollViewDidEndDecelerating(*me);
  });
}

}  // namespace

bool canBeDragged(const UIScrollView& scroll) {
  if (!scroll.isScrollEnabled() || !scroll.canReceiveTouches()) return false;
  if (scroll.bounces()) return true;
  const CGSize view = scroll.bounds().size, content = scroll.contentSize();
  const UIEdgeInsets inset = scroll.contentInset();
  return content.width + inset.left + inset.right > view.width || content.height + inset.top + inset.bottom > view.height;
}

bool beginDragging(UIScrollView& scroll) {
  platform::assertMainThread();
  if (!canBeDragged(scroll)) return false;
  auto keep = scroll.self();
  auto& state = stateOf(scroll);
  ++state.generation;  // a deceleration in flight stops where it is
  state.decelerating = false;
  state.dragging = true;
  state.start = scroll.contentOffset();
  if (auto d = scroll.delegate()) d->scrollViewWillBeginDragging(scroll);
  return true;
}

void dragBy(UIScrollView& scroll, CGPoint translation) {
  const DragState* state = findState(scroll);
  if (!state || !state->dragging) return;
  const CGPoint wanted{state->start.x - translation.x, state->start.y - translation.y};
  const CGPoint inside = clampOffset(scroll, wanted);
  CGPoint offset = inside;
  if (scroll.bounces()) {
    // Past an edge the content follows the finger at half its pace.
    offset.x += (wanted.x - inside.x) / 2;
    offset.y += (wanted.y - inside.y) / 2;
  }
  scroll.setContentOffset(offset);
}

void endDraggingWithVelocity(UIScrollView& scroll, CGPoint velocity) {
  if (!isDragging(scroll)) return;
  auto keep = std::static_pointer_cast<UIScrollView>(scroll.self());
  auto& state = stateOf(scroll);
  state.dragging = false;
  const CGPoint from = scroll.contentOffset();
  const CGPoint to = restingOffset(scroll, state.start, velocity);
  const bool decelerate = from != to;
  if (auto d = scroll.delegate()) d->scrollViewDidEndDraggingWillDecelerate(scroll, decelerate);
  if (!decelerate) return;
  auto& after = stateOf(scroll);  // the delegate may have begun another drag
  if (after.dragging) return;
  after.decelerating = true;
  decelerateStep(keep, ++after.generation, from, to, 1);
}

bool isDragging(const UIScrollView& scroll) {
  const DragState* state = findState(scroll);
  return state && state->dragging;
}

bool isDecelerating(const UIScrollView& scroll) {
  const DragState* state = findState(scroll);
  return state && state->decelerating;
}

std::shared_ptr<UIView> hitTestScreenPoint(CGPoint point) {
  // A shown alert or action sheet takes every touch, on its buttons or beside them.
  if (auto alert = UIModalAlert::topmostAlert()) return alert;
  const auto windows = UIApplication::sharedApplication()->windows();
  auto event = std::make_shared<UIEvent>();
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    const auto& window = *it;
    if (window->isHidden()) continue;
    if (auto hit = window->hitTestWithEvent(inView(*window, point), event)) return hit;
  }
  return nullptr;
}

std::optional<CGPoint> visibleCentreOnScreen(const UIView& view) {
  CGRect seen = view.convertRectToView(view.bounds(), nullptr);
  for (auto v = view.superview(); v; v = v->superview()) {
    const CGRect limit = v->convertRectToView(v->bounds(), nullptr);
    seen = intersection(seen, limit);
    if (CGRectIsEmpty(seen)) return std::nullopt;
  }
  if (CGRectIsEmpty(seen)) return std::nullopt;
  return CGPoint{CGRectGetMidX(seen), CGRectGetMidY(seen)};
}

std::shared_ptr<UIView> coveringViewAt(const std::shared_ptr<UIView>& target, CGPoint screenPoint) {
  if (!target) return nullptr;
  auto hit = hitTestScreenPoint(screenPoint);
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
    const CGRect rect = view->convertRectToView(view->bounds(), scroll.get());
    // In the scroll view's own coordinates, which are its content's.
    const CGRect content{{rect.origin.x + scroll->contentOffset().x, rect.origin.y + scroll->contentOffset().y}, rect.size};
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

// A tap on what a navigation bar draws of its own (the back button, items without a view):
// nullopt when the point is on none of them.
std::optional<TapOutcome> tapBarPart(UINavigationBar& bar, CGPoint inBar) {
  for (const auto& part : bar.touchableParts()) {
    if (!CGRectContainsPoint(part.frame, inBar)) continue;
    if (!part.item) return bar.tapBackButton() ? TapOutcome::Delivered : TapOutcome::Unanswered;
    if (!part.item->isEnabled()) return TapOutcome::Disabled;
    return part.item->tap() ? TapOutcome::Delivered : TapOutcome::Unanswered;
  }
  return std::nullopt;
}

}  // namespace

TapResult tapAtScreenPoint(CGPoint point) {
  platform::assertMainThread();
  TapResult result;
  result.hit = hitTestScreenPoint(point);
  if (auto alert = std::dynamic_pointer_cast<UIModalAlert>(result.hit)) return tapAlert(alert, point, result);
  for (auto v = result.hit; v; v = v->superview()) {
    if (auto bar = std::dynamic_pointer_cast<UINavigationBar>(v)) {
      if (const auto outcome = tapBarPart(*bar, inView(*bar, point))) {
        result.answered = bar;
        result.outcome = *outcome;
        return result;
      }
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

bool swipeAtScreenPoint(CGPoint point, UISwipeGestureRecognizerDirection direction,
                        const std::function<void(double)>& between) {
  platform::assertMainThread();
  auto hit = hitTestScreenPoint(point);
  for (auto v = hit; v; v = v->superview()) {
    for (const auto& recognizer : v->gestureRecognizers()) {
      auto swipe = std::dynamic_pointer_cast<UISwipeGestureRecognizer>(recognizer);
      if (!swipe || !directionMatches(*swipe, direction)) continue;
      if (between) between(kSwipeSeconds);
      if (swipe->simulateSwipe(direction)) return true;
    }
  }
  // No swipe recogniser: the finger flicks whatever pans or scrolls there, a third of the screen.
  if (!hit) return false;
  auto window = windowOf(hit);
  const CGSize size = window ? window->bounds().size : CGSize{320, 480};
  CGPoint to = point;
  switch (direction) {
    case UISwipeGestureRecognizerDirectionLeft: to.x -= size.width / 3; break;
    case UISwipeGestureRecognizerDirectionRight: to.x += size.width / 3; break;
    case UISwipeGestureRecognizerDirectionUp: to.y -= size.height / 3; break;
    case UISwipeGestureRecognizerDirectionDown: to.y += size.height / 3; break;
  }
  return dragOnScreen(point, to, kSwipeSeconds, between) != nullptr;
}

std::shared_ptr<UIView> dragOnScreen(CGPoint from, CGPoint to, double seconds, const std::function<void(double)>& between) {
  platform::assertMainThread();
  auto hit = hitTestScreenPoint(from);
  if (!hit) return nullptr;
  seconds = std::max(seconds, 0.01);
  const double step = seconds / kDragSteps;
  auto pointAt = [&](int i) {
    const double t = static_cast<double>(i) / kDragSteps;
    return CGPoint{from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t};
  };
  // The finger's pace over the last step: what a scroll view's deceleration starts from.
  const CGPoint velocity{(to.x - from.x) / seconds, (to.y - from.y) / seconds};
  for (auto v = hit; v; v = v->superview()) {
    for (const auto& recognizer : v->gestureRecognizers()) {
      auto pan = std::dynamic_pointer_cast<UIPanGestureRecognizer>(recognizer);
      if (!pan || !pan->simulatePanState(UIGestureRecognizerStateBegan, inView(*v, from))) continue;
      for (int i = 1; i <= kDragSteps; ++i) {
        if (between) between(step);
        pan->simulatePanState(UIGestureRecognizerStateChanged, inView(*v, pointAt(i)));
      }
      pan->simulatePanState(UIGestureRecognizerStateEnded, inView(*v, to));
      return v;
    }
    auto scroll = std::dynamic_pointer_cast<UIScrollView>(v);
    if (!scroll || !beginDragging(*scroll)) continue;
    for (int i = 1; i <= kDragSteps; ++i) {
      if (between) between(step);
      const CGPoint p = pointAt(i);
      dragBy(*scroll, {p.x - from.x, p.y - from.y});
    }
    endDraggingWithVelocity(*scroll, velocity);
    return scroll;
  }
  // Nothing pans or scrolls: the view under the finger gets the raw touches.
  auto window = windowOf(hit);
  if (!window || !window->simulateTouchFromTo(inView(*window, from), inView(*window, to))) return nullptr;
  return hit;
}

}  // namespace platform::ui
