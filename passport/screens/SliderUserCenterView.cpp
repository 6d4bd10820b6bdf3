/*
 * Shows and hides one panel whose controls are built on the first showing and reused afterwards.
 * The shown_ flag guards both directions, so each addObserver is matched by one removeObserver.
 * While shown, login news rewrites the membership line.
 */
#include "passport/screens/SliderUserCenterView.h"

#include "passport/LoginHelper.h"
#include "passport/MemberInfo.h"

SliderUserCenterView::~SliderUserCenterView() {
  if (shown_) LoginHelper::sharedInstance()->removeObserver(this);
}

void SliderUserCenterView::showInSuperVC(const std::shared_ptr<UIViewController>& vc) {
  if (shown_ || !vc) return;
  shown_ = true;
  auto me = std::static_pointer_cast<SliderUserCenterView>(self());
  const CGRect bounds = vc->view()->bounds();
  setFrame(bounds);
  if (!backdrop_) {
    backdrop_ = std::make_shared<UIButton>(bounds);
    // The block holds the bar weakly because the bar owns the backdrop, which keeps the block; a
    // strong pointer would form a cycle.
    std::weak_ptr<SliderUserCenterView> weak = me;
    backdrop_->addBlockForControlEvents(
        [weak](UIControl&) {
          if (auto bar = weak.lock()) bar->dismissSideBarView();
        },
        UIControlEventTouchUpInside);
    addSubview(backdrop_);
    memberLabel_ = std::make_shared<UILabel>(CGRectMake(20, 100 * fitHeightRatio(), 240 * fitWidthRatio(), 20));
    addSubview(memberLabel_);
    payButton_ = std::make_shared<UIButton>(CGRectMake(20, 140 * fitHeightRatio(), 240 * fitWidthRatio(), 40));
    payButton_->setTitleForState("开通会员", UIControlStateNormal);
    addSubview(payButton_);
  }
  // The button outlives a showing, so earlier targets are dropped first; otherwise a tap could
  // also reach a previous screen.
  payButton_->removeTargetActionForControlEvents(nullptr, "", UIControlEventAllEvents);
  payButton_->addTargetActionForControlEvents(vc, "pushPayView:", UIControlEventTouchUpInside);
  setAlpha(0);
  vc->view()->addSubview(me);
  UIView::animateWithDurationAnimations(0.3, [this] { setAlpha(1); });
  refreshUserData();
  LoginHelper::sharedInstance()->addObserver(me);
}

void SliderUserCenterView::dismissSideBarView() {
  if (!shown_) return;
  shown_ = false;
  LoginHelper::sharedInstance()->removeObserver(this);
  std::weak_ptr<NSObject> weak = self();
  UIView::animateWithDurationAnimationsCompletion(
      0.3, [this] { setAlpha(0); },
      [weak](bool) {
        auto bar = cast<SliderUserCenterView>(weak.lock());
        // If the bar is shown again during the 0.3-second fade, shown_ is true here and the view
        // stays.
        if (bar && !bar->shown_) bar->removeFromSuperview();
      });
}

void SliderUserCenterView::refreshUserData() {
  if (memberLabel_) memberLabel_->setText(MemberInfo::memberType());
}

void SliderUserCenterView::onRequestUserInfo() { refreshUserData(); }

void SliderUserCenterView::onLogout(const Id&) { refreshUserData(); }
