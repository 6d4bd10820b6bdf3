#include "platform/ui/UIFinger.h"

#include <algorithm>

#include "platform/core/ThreadChecks.h"
#include "platform/ui/UIView.h"
#include "platform/ui/UIWindow.h"

namespace platform::ui {

namespace {

// How long a swipe's finger is on the glass, and the steps a drag is cut into.
constexpr double kSwipeSeconds = 0.15;
constexpr int kDragSteps = 8;

}  // namespace

TapResult tapAtScreenPoint(CGPoint point) { return deliverTap(point); }

DragResult swipeAtScreenPoint(CGPoint point, UISwipeGestureRecognizerDirection direction,
                              const std::function<void(double)>& between) {
  platform::assertMainThread();
  for (const auto& swipe : swipeRecognizersAt(point, direction)) {
    if (between) between(kSwipeSeconds);
    // The recogniser's view, held before its action runs (which may take it off the screen).
    auto view = swipe->view();
    if (swipe->simulateSwipe(direction)) return {view, true, false, std::nullopt};
  }
  // No swipe recogniser answered: the finger flicks whatever pans or scrolls there, a third of
  // the screen.
  auto hit = hitTestScreenPoint(point);
  if (!hit) return {};
  const auto window = hit->window();
  const CGSize size = window ? window->bounds().size : CGSize{320, 480};
  CGPoint to = point;
  switch (direction) {
    case UISwipeGestureRecognizerDirectionLeft: to.x -= size.width / 3; break;
    case UISwipeGestureRecognizerDirectionRight: to.x += size.width / 3; break;
    case UISwipeGestureRecognizerDirectionUp: to.y -= size.height / 3; break;
    case UISwipeGestureRecognizerDirectionDown: to.y += size.height / 3; break;
  }
  return dragOnScreen(point, to, kSwipeSeconds, between);
}

DragResult dragOnScreen(CGPoint from, CGPoint to, double seconds, const std::function<void(double)>& between) {
  platform::assertMainThread();
  TouchDrag drag(from, {to.x - from.x, to.y - from.y});
  if (!drag.receiver()) return {};
  seconds = std::max(seconds, 0.01);
  // The finger's pace: what a scroll view's deceleration starts from.
  const CGPoint velocity{(to.x - from.x) / seconds, (to.y - from.y) / seconds};
  if (drag.followsMoves()) {
    const double step = seconds / kDragSteps;
    for (int i = 1; i <= kDragSteps; ++i) {
      if (between) between(step);
      const double t = static_cast<double>(i) / kDragSteps;
      drag.moveTo({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
    }
  }
  return drag.liftAt(to, velocity);
}

}  // namespace platform::ui
