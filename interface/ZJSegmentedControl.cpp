/*
 * Builds a row of buttons in a scroll view, places them and moves one selection among them. Work
 * goes in two stages: setNumberOfSegments makes the buttons from the settings of that moment, and
 * requestLayout places them and sizes the control. Taps and swipes both end in
 * setSelectedSegmentIndex, which updates the buttons and the sliding mark, then sends the event.
 * Scrolling comes back through the delegate call and shows or hides the arrows; that link needs a
 * control held by a shared_ptr, so a later call makes it, not the constructor.
 */
#include "interface/ZJSegmentedControl.h"

#include <algorithm>

#include "foundation/UIView+X.h"
#include "platform/core/ThreadChecks.h"

// The argument is dropped, so the base class is told false even while a finger is down. Buttons of
// another segmentClass lack this override, and for those the highlighted colour and image do take
// effect.
void SegmentedButton::setHighlighted(bool) { UIButton::setHighlighted(false); }

ZJSegmentedControl::ZJSegmentedControl() : UIControl() { _init(); }

ZJSegmentedControl::ZJSegmentedControl(const CGRect& frame) : UIControl(frame) { _init(); }

std::shared_ptr<ZJSegmentedControl> ZJSegmentedControl::initWithCoder(const Id&) {
  return std::make_shared<ZJSegmentedControl>();
}

void ZJSegmentedControl::_init() {
  titleColor_ = UIColor::blackColor();
  selectedTitleColor_ = UIColor::blackColor();
  segmentClass_ = &SegmentedButton::staticClass();

  scrollView_ = std::make_shared<UIScrollView>(bounds());
  scrollView_->setBackgroundColor(UIColor::clearColor());
  scrollView_->setShowsHorizontalScrollIndicator(false);
  scrollView_->setShowsVerticalScrollIndicator(false);
  addSubview(scrollView_);

  // The swipes find the control through their view, so that they keep no pointer of their own.
  auto onSwipe = [](UIGestureRecognizer& g) {
    if (auto control = std::dynamic_pointer_cast<ZJSegmentedControl>(g.view())) control->handleSwipe(g);
  };
  leftSwipe_ = std::make_shared<UISwipeGestureRecognizer>();
  leftSwipe_->setDirection(UISwipeGestureRecognizerDirectionLeft);
  leftSwipe_->addActionBlock(onSwipe);
  rightSwipe_ = std::make_shared<UISwipeGestureRecognizer>();
  rightSwipe_->setDirection(UISwipeGestureRecognizerDirectionRight);
  rightSwipe_->addActionBlock(onSwipe);
  addGestureRecognizer(leftSwipe_);
  addGestureRecognizer(rightSwipe_);
}

void ZJSegmentedControl::adoptScrollView() {
  // While no shared_ptr owns the control selfAs gives null, and adopted_ stays false so that the
  // next caller tries again.
  if (adopted_) return;
  auto me = selfAs<ZJSegmentedControl>();
  if (!me) return;
  adopted_ = true;
  // The swipes were added before the control was shared: they learn their view now.
  addGestureRecognizer(leftSwipe_);
  addGestureRecognizer(rightSwipe_);
  scrollView_->setDelegate(std::shared_ptr<UIScrollViewDelegate>(me, static_cast<UIScrollViewDelegate*>(me.get())));
}

// ---- images

std::shared_ptr<UIImageView> ZJSegmentedControl::arrowView(std::shared_ptr<UIImageView>& slot,
                                                           std::shared_ptr<UIImage> image) {
  // The view is made once and reused. Its frame is half the image's size, so a 40 by 60 image
  // gives 20 by 30, and a null image gives an empty frame. The origin goes back to 0, 0 until
  // requestLayout centres the arrow at its edge.
  if (!slot) slot = std::make_shared<UIImageView>(CGRectZero);
  CGSize size = image ? image->size() : CGSizeZero;
  slot->setImage(std::move(image));
  slot->setFrame(CGRectMake(0, 0, size.width / 2, size.height / 2));
  return slot;
}

std::shared_ptr<UIImage> ZJSegmentedControl::leftArrow() const { return leftArrowView_ ? leftArrowView_->image() : nullptr; }
void ZJSegmentedControl::setLeftArrow(std::shared_ptr<UIImage> image) { arrowView(leftArrowView_, std::move(image)); }
std::shared_ptr<UIImage> ZJSegmentedControl::rightArrow() const { return rightArrowView_ ? rightArrowView_->image() : nullptr; }
void ZJSegmentedControl::setRightArrow(std::shared_ptr<UIImage> image) { arrowView(rightArrowView_, std::move(image)); }

std::shared_ptr<UIImageView>& ZJSegmentedControl::touchSlidedView() {
  if (!slidedView_) {
    slidedView_ = std::make_shared<UIImageView>(CGRectZero);
    slidedView_->setBackgroundColor(UIColor::clearColor());
  }
  return slidedView_;
}

std::shared_ptr<UIImage> ZJSegmentedControl::slidedImage() const { return slidedView_ ? slidedView_->image() : nullptr; }
void ZJSegmentedControl::setSlidedImage(std::shared_ptr<UIImage> image) { touchSlidedView()->setImage(std::move(image)); }

// ---- segments

std::shared_ptr<UIButton> ZJSegmentedControl::makeSegment() const {
  std::shared_ptr<UIButton> b;
  if (segmentClass_) b = cast<UIButton>(segmentClass_->createInstance());
  if (!b) b = std::make_shared<SegmentedButton>();  // not a button class
  return b;
}

// Throws away the old buttons and makes n new ones with the colours held now, so a colour, class
// or division image set later needs another call to show. A zero or negative n leaves both lists
// empty.
void ZJSegmentedControl::setNumberOfSegments(int n) {
  platform::assertMainThread();
  adoptScrollView();
  numberOfSegments_ = n;
  segments_.clear();
  divisions_.clear();
  // The control owns the buttons and they own this block, so a shared pointer here would form a
  // cycle and keep the control alive. On a control that no shared_ptr owns yet the weak pointer is
  // empty and taps do nothing.
  std::weak_ptr<NSObject> me = weak_from_this();
  for (int i = 0; i < n; ++i) {
    auto b = makeSegment();
    b->setTitleColorForState(titleColor_, UIControlStateNormal);
    b->setTitleColorForState(selectedTitleColor_, UIControlStateHighlighted);
    b->setTitleColorForState(selectedTitleColor_, UIControlStateSelected);
    b->addBlockForControlEvents(
        [me](UIControl& segment) {
          if (auto control = std::dynamic_pointer_cast<ZJSegmentedControl>(me.lock())) control->segmentClicked(segment);
        },
        UIControlEventTouchUpInside);
    segments_.push_back(std::move(b));
  }
  if (divisionImage_) {
    const CGSize size = divisionImage_->size();
    for (int i = 0; i + 1 < n; ++i) {
      auto d = std::make_shared<UIImageView>(CGRectMake(0, 0, size.width / 2, size.height / 2));
      d->setImage(divisionImage_);
      divisions_.push_back(std::move(d));
    }
  }
}

void ZJSegmentedControl::setImageSelectedImageWithTitleForSegmentAtIndex(std::shared_ptr<UIImage> image,
                                                                         std::shared_ptr<UIImage> selectedImage,
                                                                         const std::string& title, std::int64_t index) {
  auto b = segmentAtIndex(index);
  if (!b) return;
  b->setBackgroundImageForState(std::move(image), UIControlStateNormal);
  b->setBackgroundImageForState(selectedImage, UIControlStateHighlighted);
  b->setBackgroundImageForState(selectedImage, UIControlStateSelected);
  b->setTitleForState(title, UIControlStateNormal);
  b->titleLabel()->setFont(UIFont::systemFontOfSize(fontSize_));
}

std::shared_ptr<UIButton> ZJSegmentedControl::segmentAtIndex(std::int64_t index) const {
  if (index < 0 || index >= static_cast<std::int64_t>(segments_.size())) return nullptr;
  return segments_[static_cast<std::size_t>(index)];
}

std::int64_t ZJSegmentedControl::indexOfSegmentForTitle(const std::string& title) const {
  // The count can exceed the list after clear, and max keeps a negative count from becoming a huge
  // unsigned number.
  const auto n = std::min<std::size_t>(segments_.size(), static_cast<std::size_t>(std::max(numberOfSegments_, 0)));
  for (std::size_t i = 0; i < n; ++i)
    if (segments_[i]->titleForState(UIControlStateNormal) == title) return static_cast<std::int64_t>(i);
  return -1;
}

// ---- layout

namespace {
// The width of a text in a font, on one line.
float titleWidth(const std::string& text, const std::shared_ptr<UIFont>& font) {
  auto r = platform::ui::layoutText({{platform::ui::decodeUtf8(text), font, 0}}, {});
  return static_cast<float>(r.size.width);
}
}  // namespace

// Takes the parts out of their parents, lays the segments out from left to right, then sizes the
// control and puts the scroll view, arrows and mark in place. x runs along the whole content,
// while v adds up only the first maxVisibleSegmnetNumber_ segments and the margins between them.
// With 3 segments of 80, a margin of 10, a left inset of 5 and 2 visible, x ends at 265 and v at
// 170.
void ZJSegmentedControl::requestLayout() {
  platform::assertMainThread();
  adoptScrollView();
  UIViewX::clearSubviews(*scrollView_);
  if (leftArrowView_) leftArrowView_->removeFromSuperview();
  if (rightArrowView_) rightArrowView_->removeFromSuperview();
  if (slidedView_) slidedView_->removeFromSuperview();

  const float h = static_cast<float>(frame().size.height - insets_.top - insets_.bottom);
  float x = static_cast<float>(insets_.left);
  float v = 0;
  // Only the segments that exist: after clear the count stays, the list is empty.
  const int n = std::min(numberOfSegments_, static_cast<int>(segments_.size()));
  for (int i = 0; i < n; ++i) {
    const auto& segment = segments_[static_cast<std::size_t>(i)];
    float w;
    if (segmentSizeIsEqual_) {
      // A layout with no width set shares the room inside the insets equally: 320 wide with insets
      // of 10 and 3 segments gives 100. The result stays in segmentWidth_, so later layouts reuse
      // it until the width is set to 0 again.
      if (segmentWidth_ <= 0)
        segmentWidth_ = static_cast<float>(frame().size.width - insets_.left - insets_.right) /
                        static_cast<float>(numberOfSegments_);
      w = segmentWidth_;
    } else {
      // Here segmentWidth_ is only a lower bound: a 40 wide title with padding 3 needs 46, and a
      // segmentWidth_ of 60 wins over it.
      w = std::max(segmentWidth_, titleWidth(segment->titleForState(UIControlStateNormal), segment->titleLabel()->font()) +
                                      2 * titlePadding_);
    }
    segment->setFrame(CGRectMake(x, insets_.top, w, h));
    scrollView_->addSubview(segment);
    x += w;
    if (i < maxVisibleSegmnetNumber_) v += w;
    if (static_cast<std::size_t>(i) < divisions_.size()) {
      const auto& d = divisions_[static_cast<std::size_t>(i)];
      d->setCenter(CGPointMake(x + segmentMargin_ / 2, h / 2));
      scrollView_->addSubview(d);
    }
    if (i != numberOfSegments_ - 1) {
      x += segmentMargin_;
      if (i < maxVisibleSegmnetNumber_ - 1) v += segmentMargin_;
    }
  }
  scrollView_->setContentSize(CGSizeMake(x, h));

  CGRect f = frame();
  if (sizeToFitSegments_) {
    f.size.width = x;
    setFrame(f);
    scrollView_->setFrame(bounds());
  } else {
    // showMoreArrow_ forces the arrows; otherwise they come only when fewer segments may be
    // visible than the count. A limit above 0 sets the width to v, plus a gap on both sides with
    // arrows: 170 and gaps of 20 give 210. Without a limit the control keeps its width.
    const int m = maxVisibleSegmnetNumber_;
    bool arrows;
    if (showMoreArrow_) {
      arrows = true;
      if (m > 0) f.size.width = v + 2 * arrowGap_;
    } else if (m <= 0) {
      arrows = false;
    } else if (m < numberOfSegments_) {
      arrows = true;
      f.size.width = v + 2 * arrowGap_;
    } else {
      arrows = false;
      f.size.width = v;
    }
    setFrame(f);
    const CGRect b = bounds();
    if (arrows) {
      scrollView_->setFrame(CGRectMake(arrowGap_, b.origin.y, b.size.width - 2 * arrowGap_, b.size.height));
      if (!leftArrowView_) arrowView(leftArrowView_, nullptr);
      if (!rightArrowView_) arrowView(rightArrowView_, nullptr);
      const auto& left = leftArrowView_;
      const auto& right = rightArrowView_;
      left->setCenter(CGPointMake(left->frame().size.width / 2, b.size.height / 2));
      right->setCenter(CGPointMake(f.size.width - right->frame().size.width / 2, b.size.height / 2));
      addSubview(left);
      addSubview(right);
    } else {
      scrollView_->setFrame(b);
    }
  }

  if (animatedSlided_ && n > 0) {
    auto& mark = touchSlidedView();
    auto selected = segmentAtIndex(selectedSegmentIndex_);
    mark->setFrame((selected ? selected : segments_.front())->frame());
    // Index 0 puts the mark behind the segments, so that it does not cover their titles. With
    // nothing selected it takes the first segment's frame but stays hidden.
    scrollView_->insertSubviewAtIndex(mark, 0);
    mark->setHidden(selectedSegmentIndex_ == -1);
  }
  checkIfShowMoreArrow();
}

void ZJSegmentedControl::clear() {
  platform::assertMainThread();
  selectedSegmentIndex_ = -1;
  UIViewX::clearSubviews(*scrollView_);
  segments_.clear();
  divisions_.clear();
  if (leftArrowView_) leftArrowView_->removeFromSuperview();
  if (rightArrowView_) rightArrowView_->removeFromSuperview();
  if (slidedView_) slidedView_->removeFromSuperview();
}

void ZJSegmentedControl::scrollToSegmentIndexAnimated(std::int64_t index, bool animated) {
  adoptScrollView();
  auto segment = segmentAtIndex(index);
  if (!segment) return;
  scrollView_->scrollRectToVisibleAnimated(segment->frame(), animated);
}

void ZJSegmentedControl::checkIfShowMoreArrow() {
  if (!leftArrowView_ || !leftArrowView_->superview()) return;
  // d is how far the row can scroll. Content of 265 in a view of 170 gives 95: at offset 0 only
  // the right arrow shows, at 40 both, at 95 only the left. When the content fits, both hide.
  const CGFloat d = scrollView_->contentSize().width - scrollView_->frame().size.width;
  const CGFloat offset = scrollView_->contentOffset().x;
  const bool leftHidden = d > 0 ? offset <= 0 : true;
  const bool rightHidden = d > 0 ? offset >= d : true;
  leftArrowView_->setHidden(leftHidden);
  if (rightArrowView_) rightArrowView_->setHidden(rightHidden);
}

// ---- selection

void ZJSegmentedControl::applyTitleInsets(std::int64_t selected, std::int64_t old) {
  // Opposite edges get opposite signs, so the title moves without its room shrinking: an offset of
  // 2 by 3 moves it 2 right and 3 down. An index of -1 finds no button and is skipped.
  if (auto k = segmentAtIndex(selected))
    k->setTitleEdgeInsets(UIEdgeInsetsMake(selectedOffset_.height, selectedOffset_.width, -selectedOffset_.height,
                                           -selectedOffset_.width));
  if (auto o = segmentAtIndex(old)) o->setTitleEdgeInsets(UIEdgeInsetsZero);
}

// Choosing the selected segment again sends TouchUpInside and changes nothing; a real change sends
// ValueChanged, also when code rather than a tap made it. The index is stored before the event, so
// handlers read the new one.
void ZJSegmentedControl::setSelectedSegmentIndex(std::int64_t index) {
  platform::assertMainThread();
  const std::int64_t old = selectedSegmentIndex_;
  if (index == old) {
    sendActionsForControlEvents(UIControlEventTouchUpInside);
    return;
  }
  if (index < -1 || index >= static_cast<std::int64_t>(segments_.size())) return;  // not a segment
  auto keep = self();
  selectedSegmentIndex_ = index;
  auto oldSegment = segmentAtIndex(old);
  auto segment = segmentAtIndex(index);
  if (oldSegment) oldSegment->setSelected(false);
  if (segment) segment->setSelected(true);
  if (!animatedSlided_) {
    applyTitleInsets(index, old);
  } else if (!segment) {
    if (slidedView_) slidedView_->setHidden(true);
  } else if (old == -1) {
    auto& mark = touchSlidedView();
    mark->setHidden(false);
    mark->setFrame(segment->frame());
    applyTitleInsets(index, old);
  } else {
    // The selected background would show at the new place before the mark arrives there.
    auto background = segment->backgroundImageForState(UIControlStateSelected);
    segment->setBackgroundImageForState(nullptr, UIControlStateSelected);
    auto mark = touchSlidedView();
    std::weak_ptr<UIButton> weakSegment = segment;
    // The first block captures locals by reference and so must run before this call returns, as
    // UIKit's does. The second runs after the slide, when the buttons may have been rebuilt, so it
    // holds a weak pointer and its own copy of the background.
    UIView::animateWithDurationAnimationsCompletion(
        0.3,
        [&] {
          mark->setHidden(false);
          mark->setFrame(segment->frame());
          applyTitleInsets(index, old);
        },
        [weakSegment, background](bool) {
          if (auto s = weakSegment.lock()) s->setBackgroundImageForState(background, UIControlStateSelected);
        });
  }
  sendActionsForControlEvents(UIControlEventValueChanged);
}

void ZJSegmentedControl::segmentClicked(UIControl& segment) {
  for (std::size_t i = 0; i < segments_.size(); ++i)
    if (segments_[i].get() == &segment) {
      setSelectedSegmentIndex(static_cast<std::int64_t>(i));
      return;
    }
}

// A left swipe steps towards 0 and a right swipe towards the last segment, without wrapping round.
// From no selection, -1, a right swipe selects segment 0 and a left swipe does nothing.
void ZJSegmentedControl::handleSwipe(UIGestureRecognizer& recognizer) {
  if (&recognizer == leftSwipe_.get()) {
    if (selectedSegmentIndex_ > 0) setSelectedSegmentIndex(selectedSegmentIndex_ - 1);
  } else if (&recognizer == rightSwipe_.get()) {
    if (selectedSegmentIndex_ < numberOfSegments_ - 1) setSelectedSegmentIndex(selectedSegmentIndex_ + 1);
  }
}
