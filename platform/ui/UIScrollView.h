#pragma once
// A scroll view: content of a size seen through the view's bounds, whose origin is the content
// offset. Paging snaps a scroll to whole pages. A finger drags the content (beginDragging,
// dragBy, endDraggingWithVelocity: what touch delivery calls), or a test scrolls as a finger does
// (simulateScrollTo); the delegate hears of it.
#include <cstdint>
#include <memory>

#include "platform/ui/UIView.h"

class UIScrollView;

namespace platform::ui {
// How long a deceleration (or a bounce back, or the snap to a page) lasts on the platform clock.
inline constexpr double kDecelerationSeconds = 0.5;
// A flick faster than this (points a second) turns a paging view's page.
inline constexpr CGFloat kPageFlickVelocity = 250;
}  // namespace platform::ui

// The delegate's calls; every one is optional.
class UIScrollViewDelegate {
 public:
  virtual ~UIScrollViewDelegate() = default;
  virtual void scrollViewDidScroll(UIScrollView&) {}
  virtual void scrollViewWillBeginDragging(UIScrollView&) {}
  virtual void scrollViewDidEndDraggingWillDecelerate(UIScrollView&, bool /*decelerate*/) {}
  virtual void scrollViewDidEndDecelerating(UIScrollView&) {}
  virtual void scrollViewDidEndScrollingAnimation(UIScrollView&) {}
};

class UIScrollView : public UIView {
  VELNORIA_OBJECT(UIScrollView, UIView)
 public:
  using UIView::UIView;

  CGSize contentSize() const { return contentSize_; }
  void setContentSize(CGSize s) { contentSize_ = s; }
  CGPoint contentOffset() const { return bounds().origin; }
  // A change of the offset marks the view for layout (layoutSubviews on the next main-queue turn).
  void setContentOffset(CGPoint offset);
  // Animated or not, the offset is set at once; an animated change that moves the content tells
  // the delegate the scrolling animation ended on the next turn of the main queue.
  void setContentOffsetAnimated(CGPoint offset, bool animated);
  // Scrolls the least that brings the rectangle (in content coordinates) into view, staying
  // within the content.
  void scrollRectToVisibleAnimated(const CGRect& rect, bool animated);
  UIEdgeInsets contentInset() const { return contentInset_; }
  void setContentInset(UIEdgeInsets i) { contentInset_ = i; }
  bool isPagingEnabled() const { return pagingEnabled_; }
  void setPagingEnabled(bool p) { pagingEnabled_ = p; }
  bool isScrollEnabled() const { return scrollEnabled_; }
  void setScrollEnabled(bool s) { scrollEnabled_ = s; }
  // Whether touches are held back briefly to see whether they start a scroll (true unless set).
  bool delaysContentTouches() const { return delaysContentTouches_; }
  void setDelaysContentTouches(bool d) { delaysContentTouches_ = d; }
  // Whether the content goes past its edges with the finger and springs back.
  bool bounces() const { return bounces_; }
  void setBounces(bool b) { bounces_ = b; }
  // Whether the view takes a drag across an axis on which its content fits (off unless set): it
  // then follows the finger and springs back, where without it the drag goes on to the view
  // that holds it.
  bool alwaysBounceVertical() const { return alwaysBounceVertical_; }
  void setAlwaysBounceVertical(bool b) { alwaysBounceVertical_ = b; }
  bool alwaysBounceHorizontal() const { return alwaysBounceHorizontal_; }
  void setAlwaysBounceHorizontal(bool b) { alwaysBounceHorizontal_ = b; }
  bool showsHorizontalScrollIndicator() const { return showsHorizontal_; }
  void setShowsHorizontalScrollIndicator(bool s) { showsHorizontal_ = s; }
  bool showsVerticalScrollIndicator() const { return showsVertical_; }
  void setShowsVerticalScrollIndicator(bool s) { showsVertical_ = s; }

  // Not kept.
  std::shared_ptr<UIScrollViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<UIScrollViewDelegate>& d) { delegate_ = d; }

  // A drag that ends at `offset`: clamped to the content, snapped to a page when paging; the
  // delegate hears the drag begin, the scroll, the drag end and the deceleration end. False when
  // the view cannot scroll (scrolling off, or a touch cannot reach it).
  bool simulateScrollTo(CGPoint offset);
  // The page the offset shows (paging views), counted from 0.
  std::int64_t currentPageX() const;

  // Whether a touch that has begun in a subview gives way to a scroll: yes, except in a control.
  virtual bool touchesShouldCancelInContentView(const std::shared_ptr<UIView>& view);

  // ---- a finger dragging the content (main thread)
  // Whether a finger moving the way `heading` points takes the content (a zero heading: any
  // way): scrolling on, a touch can reach the view, and on the axis the finger moves along most
  // (either, when it moves as much along both) the content with its insets larger than the
  // view, or the view set to bounce always on that axis. Else the drag goes on to the view that
  // holds this one.
  bool canBeDragged(CGPoint heading = CGPointZero) const;
  // A finger begins to drag, moving the way `heading` points: a running deceleration stops where
  // it is, the delegate hears willBeginDragging. False when the view cannot be dragged that way.
  bool beginDragging(CGPoint heading = CGPointZero);
  // The finger has moved by `translation` since the drag began: the content follows it on each
  // axis that takes a drag, beyond its edges at half the finger's move when the view bounces,
  // else held at them; on an axis that takes none it stays where it stood.
  void dragBy(CGPoint translation);
  // The finger lifts moving at `velocity` (points a second, the finger's): the delegate hears
  // didEndDragging; the content then glides to its resting place over kDecelerationSeconds on
  // the platform clock (a paging view to the page the flick points at, or the nearest; any view
  // back within its content), hearing didScroll on the way and didEndDecelerating at the end.
  void endDraggingWithVelocity(CGPoint velocity);
  bool isDragging() const { return dragging_; }
  bool isDecelerating() const { return decelerating_; }

 protected:
  void describeDetails(std::string& out) const override;

 private:
  CGPoint clampOffset(CGPoint p) const;
  // Whether a drag along the axis moves the content: it is larger than the view with its insets,
  // or the view bounces always that way.
  bool takesDragAcross(bool horizontal) const;
  CGPoint restingOffset(CGPoint velocity) const;
  void decelerateStep(std::uint64_t generation, CGPoint from, CGPoint to, int step);
  CGSize contentSize_;
  UIEdgeInsets contentInset_;
  bool pagingEnabled_ = false;
  bool scrollEnabled_ = true;
  bool bounces_ = true;
  bool alwaysBounceVertical_ = false;
  bool alwaysBounceHorizontal_ = false;
  bool delaysContentTouches_ = true;
  bool showsHorizontal_ = true;
  bool showsVertical_ = true;
  std::weak_ptr<UIScrollViewDelegate> delegate_;
  // The finger's drag: where the content stood when it began, the axes it moves the content on,
  // whether it is on, whether the content glides after it, and a count that a new drag moves on
  // so an older glide stops.
  CGPoint dragStart_;
  bool dragsX_ = false, dragsY_ = false;  // the axes the drag moves the content on
  bool dragging_ = false;
  bool decelerating_ = false;
  std::uint64_t dragGeneration_ = 0;
};
