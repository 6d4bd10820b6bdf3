/*
 * Scrolls by moving the origin of the view's bounds, and turns a finger's drag into such moves.
 * They go through setContentOffset, so the delegate hears of programmed scrolls, drags and glides
 * alike. A drag runs beginDragging, dragBy, then endDraggingWithVelocity, which picks a resting
 * point and glides there in timed steps on the main queue. Each glide carries its own
 * dragGeneration_ number, and a step whose number is out of date does nothing.
 */
#include "platform/ui/UIScrollView.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Dispatch.h"
#include "platform/core/ThreadChecks.h"
#include "platform/ui/UIControl.h"

namespace {
// The steps a glide is drawn in.
constexpr int kDecelerationSteps = 10;
}  // namespace

// An unchanged offset returns early, without layout or a delegate call. Nothing is clamped here:
// callers that want limits clamp first, and a bouncing drag needs to go past them.
void UIScrollView::setContentOffset(CGPoint offset) {
  CGRect b = bounds();
  if (b.origin == offset) return;
  b.origin = offset;
  setBounds(b);
  setNeedsLayout();
  auto keep = self();
  if (auto d = delegate_.lock()) d->scrollViewDidScroll(*this);
}

void UIScrollView::setContentOffsetAnimated(CGPoint offset, bool animated) {
  // Compared before the move, which overwrites the old offset. The content jumps at once; only the
  // end-of-animation call comes later, from the main queue.
  const bool moves = bounds().origin != offset;
  setContentOffset(offset);
  if (animated && moves) {
    std::weak_ptr<UIScrollView> weak = weakSelfAs<UIScrollView>();
    platform::DispatchQueue::main().async([weak] {
      auto me = weak.lock();
      if (!me) return;
      if (auto d = me->delegate_.lock()) d->scrollViewDidEndScrollingAnimation(*me);
    });
  }
}

void UIScrollView::scrollRectToVisibleAnimated(const CGRect& rect, bool animated) {
  const CGRect r = CGRectStandardize(rect);
  const CGSize view = bounds().size;
  CGPoint offset = contentOffset();
  // Moves one axis as little as possible. With 100 seen from offset 0, a span from 150 to 180
  // gives 180 - 100 = 80. A span too long to fit, 150 to 300, first gives 200, then the second
  // test pulls it back to 150.
  auto axis = [](CGFloat& at, CGFloat lo, CGFloat len, CGFloat seen) {
    if (lo + len > at + seen) at = lo + len - seen;  // past the far edge: bring its end in
    if (lo < at) at = lo;                            // before the near edge (or too long): its start
  };
  axis(offset.x, r.origin.x, r.size.width, view.width);
  axis(offset.y, r.origin.y, r.size.height, view.height);
  setContentOffsetAnimated(clampOffset(offset), animated);
}

CGPoint UIScrollView::clampOffset(CGPoint p) const {
  CGSize view = bounds().size;
  // The max keeps the upper limit from falling below the lower one, which std::clamp requires.
  // Content 200 wide in a 320 view without insets gives max(0, -120) = 0, so the offset stays at
  // 0.
  CGFloat maxX = std::max<CGFloat>(-contentInset_.left, contentSize_.width + contentInset_.right - view.width);
  CGFloat maxY = std::max<CGFloat>(-contentInset_.top, contentSize_.height + contentInset_.bottom - view.height);
  return {std::clamp<CGFloat>(p.x, -contentInset_.left, maxX), std::clamp<CGFloat>(p.y, -contentInset_.top, maxY)};
}

bool UIScrollView::simulateScrollTo(CGPoint offset) {
  if (!scrollEnabled_ || !canReceiveTouches()) return false;
  auto keep = self();
  CGPoint target = clampOffset(offset);
  if (pagingEnabled_) {
    CGSize page = bounds().size;
    // Rounding can pass the last reachable offset, hence the second clamp: with pages of 320 and
    // content of 800, 480 rounds up to 640 and is brought back to 480.
    if (page.width > 0) target.x = std::round(target.x / page.width) * page.width;
    if (page.height > 0) target.y = std::round(target.y / page.height) * page.height;
    target = clampOffset(target);
  }
  if (auto d = delegate_.lock()) d->scrollViewWillBeginDragging(*this);
  setContentOffset(target);
  if (auto d = delegate_.lock()) {
    d->scrollViewDidEndDraggingWillDecelerate(*this, true);
    d->scrollViewDidEndDecelerating(*this);
  }
  return true;
}

std::int64_t UIScrollView::currentPageX() const {
  CGFloat w = bounds().size.width;
  return w > 0 ? static_cast<std::int64_t>(std::lround(contentOffset().x / w)) : 0;
}

void UIScrollView::describeDetails(std::string& out) const {
  out += "; contentSize = " + CGSizeRoundedDescription(contentSize_);
  if (contentOffset() != CGPointZero) out += "; contentOffset = " + CGPointRoundedDescription(contentOffset());
  if (pagingEnabled_) out += "; paging";
}

bool UIScrollView::touchesShouldCancelInContentView(const std::shared_ptr<UIView>& view) {
  return !(view && view->isKindOfClass(UIControl::staticClass()));
}

// ---- a finger dragging the content

bool UIScrollView::takesDragAcross(bool horizontal) const {
  const CGSize view = bounds().size;
  if (horizontal)
    return alwaysBounceHorizontal_ || contentSize_.width + contentInset_.left + contentInset_.right > view.width;
  return alwaysBounceVertical_ || contentSize_.height + contentInset_.top + contentInset_.bottom > view.height;
}

// The larger part of the heading names the axis that must be able to scroll; on a tie, a zero
// heading included, either will do.
bool UIScrollView::canBeDragged(CGPoint heading) const {
  if (!scrollEnabled_ || !canReceiveTouches()) return false;
  const CGFloat across = std::abs(heading.x), down = std::abs(heading.y);
  if (across > down) return takesDragAcross(true);
  if (down > across) return takesDragAcross(false);
  return takesDragAcross(true) || takesDragAcross(false);
}

bool UIScrollView::beginDragging(CGPoint heading) {
  platform::assertMainThread();
  if (!canBeDragged(heading)) return false;
  auto keep = self();
  ++dragGeneration_;  // a deceleration in flight stops where it is
  decelerating_ = false;
  dragging_ = true;
  dragStart_ = contentOffset();
  dragsX_ = takesDragAcross(true);
  dragsY_ = takesDragAcross(false);
  if (auto d = delegate_.lock()) d->scrollViewWillBeginDragging(*this);
  return true;
}

void UIScrollView::dragBy(CGPoint translation) {
  if (!dragging_) return;
  // The translation counts from the start of the drag, not from the last call. A finger moving
  // right lowers the offset.
  const CGPoint wanted{dragsX_ ? dragStart_.x - translation.x : dragStart_.x,
                       dragsY_ ? dragStart_.y - translation.y : dragStart_.y};
  const CGPoint inside = clampOffset(wanted);
  CGPoint offset = inside;
  if (bounces_) {
    // Past an edge the content follows the finger at half its pace.
    offset.x += (wanted.x - inside.x) / 2;
    offset.y += (wanted.y - inside.y) / 2;
  }
  setContentOffset(offset);
}

void UIScrollView::endDraggingWithVelocity(CGPoint velocity) {
  if (!dragging_) return;
  auto keep = self();
  dragging_ = false;
  const CGPoint from = contentOffset();
  // The content glides only along the axes the drag moved it on.
  const CGPoint to = restingOffset({dragsX_ ? velocity.x : 0, dragsY_ ? velocity.y : 0});
  // Content left past an edge also glides, even without velocity, because the resting point is
  // clamped: from -20 it returns to 0.
  const bool decelerate = from != to;
  if (auto d = delegate_.lock()) d->scrollViewDidEndDraggingWillDecelerate(*this, decelerate);
  if (!decelerate || dragging_) return;  // the delegate may have begun another drag
  decelerating_ = true;
  decelerateStep(++dragGeneration_, from, to, 1);
}

CGPoint UIScrollView::restingOffset(CGPoint velocity) const {
  const CGPoint at = contentOffset();
  if (pagingEnabled_) {
    const CGSize page = bounds().size;
    // A flick counts from the page where the drag began, so it turns one page at most. With pages
    // of 320 and a start at 320, a fast flick to the left gives (1 + 1) * 320 = 640 wherever it is
    // released. A slow release at 400 rounds 1.25 to 1 and goes back to 320.
    auto snap = [](CGFloat from, CGFloat now, CGFloat v, CGFloat size) {
      if (size <= 0) return now;
      const CGFloat first = std::round(from / size);
      if (v <= -platform::ui::kPageFlickVelocity) return (first + 1) * size;  // flicked towards the start: the next page
      if (v >= platform::ui::kPageFlickVelocity) return (first - 1) * size;
      return std::round(now / size) * size;
    };
    return clampOffset({snap(dragStart_.x, at.x, velocity.x, page.width), snap(dragStart_.y, at.y, velocity.y, page.height)});
  }
  // The content glides on a little in the flick's direction.
  constexpr CGFloat kGlideSeconds = 0.3;
  // Velocity and offset run in opposite directions: from 100 at -200, the target is 100 + 60 = 160
  // before clamping.
  return clampOffset({at.x - velocity.x * kGlideSeconds, at.y - velocity.y * kGlideSeconds});
}

void UIScrollView::decelerateStep(std::uint64_t generation, CGPoint from, CGPoint to, int step) {
  std::weak_ptr<UIScrollView> weak = weakSelfAs<UIScrollView>();
  platform::DispatchQueue::main().after(platform::ui::kDecelerationSeconds / kDecelerationSteps, [weak, generation, from, to, step] {
    auto me = weak.lock();
    if (!me || me->dragGeneration_ != generation) return;  // gone, or a new drag took over
    // Ease out: fast at first, slowing to a stop.
    const double t = static_cast<double>(step) / kDecelerationSteps;
    const double eased = 1 - (1 - t) * (1 - t);
    // The last step takes the target itself, so rounding in the interpolation cannot leave the
    // content slightly beside it.
    me->setContentOffset(step == kDecelerationSteps ? to
                                                    : CGPoint{from.x + (to.x - from.x) * eased, from.y + (to.y - from.y) * eased});
    if (step < kDecelerationSteps) return me->decelerateStep(generation, from, to, step + 1);
    me->decelerating_ = false;
    if (auto d = me->delegate_.lock()) d->scrollViewDidEndDecelerating(*me);
  });
}
