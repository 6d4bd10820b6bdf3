#include "platform/ui/UIScrollView.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Dispatch.h"
#include "platform/ui/UIControl.h"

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
