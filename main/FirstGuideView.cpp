/*
 * Lays three screen-sized pages side by side in a paging scroll view and leads both ways of
 * closing, button and swipe, to one removal from the superview. The constructor builds everything,
 * but the delegate has to wait for didMoveToSuperview, when a shared pointer to the guide can be
 * had.
 */
#include "main/FirstGuideView.h"

#include "foundation/UIColor+X.h"
#include "foundation/UIView+X.h"

FirstGuideView::FirstGuideView() : UIView(UIScreen::mainScreen()->bounds()) {
  auto background = UIColorX::color255WithRedGreenBlue(16, 85, 134);
  setBackgroundColor(background);
  pageImageArr_ = {"guideview_first", "guideview_second", "guideview_third"};
  setTag(kTag);

  scrollView_ = std::make_shared<UIScrollView>(frame());
  scrollView_->setPagingEnabled(true);
  scrollView_->setBackgroundColor(background);
  scrollView_->setShowsHorizontalScrollIndicator(false);
  scrollView_->setShowsVerticalScrollIndicator(false);
  addSubview(scrollView_);

  const CGFloat width = UIViewX::width(*this), height = UIViewX::height(*this);
  // Only the first two pages are plain images; the third is built apart because it takes touches.
  // On a screen 320 points wide the pages start at 0, 320 and 640.
  for (std::size_t i = 0; i < 2; ++i) {
    auto page = std::make_shared<UIImageView>(CGRectMake(static_cast<CGFloat>(i) * width, 0, width, height));
    page->setImage(UIImage::imageNamed(pageImageArr_[i]));
    scrollView_->addSubview(page);
  }

  auto last = std::make_shared<UIImageView>(CGRectMake(2 * width, 0, width, height));
  last->setImage(UIImage::imageNamed(pageImageArr_[2]));
  // An image view ignores touches by default, and its subviews then get none either; without this
  // line neither the button nor the swipe would work.
  last->setUserInteractionEnabled(true);
  std::weak_ptr<int> alive = alive_;
  // On a 320 by 568 screen this gives x 30, y 490, width 260 and height 48, which leaves 30 points
  // below the button.
  closeButton_ = std::make_shared<UIButton>(CGRectMake(30, height - 78, width - 60, 48));
  closeButton_->setImageForState(UIImage::imageNamed("guideview_unpressbutton"), UIControlStateNormal);
  closeButton_->setImageForState(UIImage::imageNamed("guideview_Pressbutton"), UIControlStateSelected);
  closeButton_->titleLabel()->setFont(UIFont::systemFontOfSize(21));
  closeButton_->layer()->setCornerRadius(5);
  // The guide owns the button, so the block captures the token weakly and makes no ownership
  // cycle. The local keep holds the guide until the block ends, as removal from the superview may
  // drop its last other owner.
  closeButton_->addBlockForControlEvents(
      [this, alive](UIControl&) {
        if (!alive.lock()) return;
        auto keep = self();
        onPressButton();
      },
      UIControlEventTouchUpInside);
  last->addSubview(closeButton_);
  swipe_ = std::make_shared<UISwipeGestureRecognizer>();
  swipe_->setDirection(UISwipeGestureRecognizerDirectionLeft);
  swipe_->addActionBlock([this, alive](UIGestureRecognizer& recognizer) {
    if (!alive.lock()) return;
    auto keep = self();
    onSwipLeft(recognizer.self());
  });
  last->addGestureRecognizer(swipe_);
  scrollView_->addSubview(last);

  // The width follows the number of names, but the frames above are fixed at three pages: a fourth
  // name alone would add an empty stretch.
  scrollView_->setContentSize(CGSizeMake(static_cast<CGFloat>(pageImageArr_.size()) * width, UIViewX::height(*scrollView_)));
  scrollView_->setContentOffsetAnimated(CGPointMake(0, 0), true);
}

// Runs on each change of superview, removal included; the delegate test prevents a second
// assignment.
void FirstGuideView::didMoveToSuperview() {
  // The guide is its scroll view's delegate once it is shared (it answers none of the calls).
  if (!scrollView_->delegate())
    if (auto me = selfAs<FirstGuideView>()) scrollView_->setDelegate(me);
}

void FirstGuideView::onPressButton() { removeFromSuperview(); }

void FirstGuideView::onSwipLeft(const Id&) { onPressButton(); }
