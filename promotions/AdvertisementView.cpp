/*
 * Shows the shared pop-up and routes a tap on it to a further page. Showing stores the main screen
 * and the first-installation flag, places the view, builds its content and fades it in. Both
 * buttons report their events and end in dismiss, which resets that state but keeps the image and
 * the activity. The image is read while the content is built and the activity only at the tap, so
 * the image must be set before showing.
 */
#include "promotions/AdvertisementView.h"

#include "platform/home/SharedObject.h"
#include "platform/core/ThreadChecks.h"
#include "platform/ui/LayoutConstraints.h"
#include "promotions/ActivityInfoViewController.h"
#include "promotions/ShichangKaViewController.h"
#include "promotions/SocailViewController.h"
#include "service/ReportManager.h"

namespace {

// The main screen, asked of the application delegate by name.
std::shared_ptr<UIViewController> mainScreen() {
  Id delegate = UIApplication::sharedApplication()->delegate();
  // Without this method on the delegate the result is null; the pop-up can still be shown, but
  // push then does nothing.
  if (!delegate || !delegate->respondsToSelector("rootVC")) return nullptr;
  return cast<UIViewController>(delegate->performSelector("rootVC"));
}

void report(ReportEventId event) { ReportManager::sharedInstance()->report(event); }

}  // namespace

std::shared_ptr<AdvertisementView> AdvertisementView::sharedInstance() {
  static auto& slot = platform::SharedObject<AdvertisementView>::make();
  return slot.get();
}

AdvertisementView::AdvertisementView() { setTag(kTag); }

void AdvertisementView::showInSupviewWithFirstInstall(const std::shared_ptr<UIView>& view, bool firstInstall) {
  platform::assertMainThread();
  auto me = selfAs<AdvertisementView>();
  if (!view || !me) return;
  rootVc_ = mainScreen();
  // Must be set before initView, which chooses the picture by it.
  isFirstInstall_ = firstInstall;

  // Beneath the guide, so that the guide stays on top; only a guide directly inside the view
  // has a place to go beneath.
  auto guide = view->viewWithTag(kFirstGuideTag);
  // The tag search covers the view itself and deeper descendants, neither of which can serve as
  // the sibling to insert beneath.
  if (guide && guide != view && view->isDirectSubview(guide)) {
    view->insertSubviewBelowSubview(me, guide);
  } else {
    view->addSubview(me);
  }

  // Over the whole of the main screen's navigation view.
  auto nav = rootVc_ ? rootVc_->navigationController() : nullptr;
  auto navView = nav ? nav->view() : nullptr;
  if (navView && navView == view) {
    // Remaking replaces the constraints of an earlier showing instead of adding to them.
    UIViewConstraints::remakeConstraints(me, [&](ConstraintMaker& make) { make.edges().equalTo(navView); });
  } else {
    // The constraints resolve only against the superview: elsewhere the frame is that of the
    // navigation view (the given view's bounds without a main screen).
    UIViewConstraints::removeConstraints(me);
    // Converting the bounds lets the pop-up reach beyond the given view: in one that begins 64
    // points down the navigation view, the frame starts at y = -64.
    setFrame(navView ? view->convertRectFromView(navView->bounds(), navView.get()) : view->bounds());
  }
  // Settles the pop-up's own size before its content is laid out against it.
  view->layoutIfNeeded();

  initView();

  // The starting value is set outside the animation block, so the fade has a transparent state to
  // begin from.
  setAlpha(0);
  UIView::animateWithDurationAnimations(0.5, [me] { me->setAlpha(1); });
  isShow_ = true;
}

// Subviews are added from back to front; the clear button comes last so that it lies over the
// picture and receives its taps.
void AdvertisementView::initView() {
  platform::assertMainThread();
  auto me = selfAs<AdvertisementView>();
  if (!me) return;
  clearContent();
  const CGFloat w = fitWidthRatio(), h = fitHeightRatio();
  setBackgroundColor(UIColor::clearColor());

  dimmingView_ = std::make_shared<UIView>();
  dimmingView_->setBackgroundColor(UIColor::darkTextColor());
  // The dimming has a view of its own because alpha also applies to subviews: 0.3 on the pop-up
  // itself would fade the picture too.
  dimmingView_->setAlpha(0.3);
  addSubview(dimmingView_);

  closeButton_ = UIButton::buttonWithType(UIButtonTypeCustom);
  closeButton_->setImageForState(UIImage::imageNamed(kDeleteImage), UIControlStateNormal);
  // The action is given by name, so this text must match the one in registerMethods.
  closeButton_->addTargetActionForControlEvents(me, "onPressDeletBT", UIControlEventTouchUpInside);
  addSubview(closeButton_);

  lineView_ = std::make_shared<UIImageView>(UIImage::imageNamed(kLineImage));
  addSubview(lineView_);

  pictureView_ = std::make_shared<UIImageView>();
  pictureView_->setUserInteractionEnabled(true);
  pictureView_->setImage(isFirstInstall_ ? UIImage::imageNamed(kNewUserImage) : image_);
  addSubview(pictureView_);

  pictureButton_ = UIButton::buttonWithType(UIButtonTypeCustom);
  pictureButton_->setBackgroundColor(UIColor::clearColor());
  pictureButton_->addTargetActionForControlEvents(me, "onpressImageBT", UIControlEventTouchUpInside);
  addSubview(pictureButton_);

  // Constraints follow after all the addSubview calls, since they relate siblings that must
  // already share a superview.
  UIViewConstraints::makeConstraints(dimmingView_, [&](ConstraintMaker& make) { make.edges().equalTo(me); });
  UIViewConstraints::makeConstraints(closeButton_, [&](ConstraintMaker& make) {
    make.size().equalToSize(CGSize{41, 41});
    make.top().equalTo(me).offset(22);
    make.right().equalTo(me).offset(-17);
  });
  UIViewConstraints::makeConstraints(pictureView_, [&](ConstraintMaker& make) {
    // Margins scale with the screen: at a width ratio of 1.2 each side keeps 27 * 1.2 = 32.4
    // points.
    make.left().equalTo(me).offset(27 * w);
    make.right().equalTo(me).offset(-27 * w);
    make.top().equalTo(me).offset(107 * h);
    make.height().equalTo(487 * h);
  });
  UIViewConstraints::makeConstraints(lineView_, [&](ConstraintMaker& make) {
    make.width().equalTo(1);
    make.centerX().equalTo(closeButton_);
    // The close button spans 22 to 63, so the line starts at 53, overlapping the button by 10
    // points. At a height ratio of 1 it ends at 107, 54 points long.
    make.top().equalTo(closeButton_, LayoutAttribute::Bottom).offset(-10);
    make.bottom().equalTo(pictureView_, LayoutAttribute::Top);
  });
  UIViewConstraints::makeConstraints(pictureButton_, [&](ConstraintMaker& make) { make.edges().equalTo(pictureView_); });
  layoutIfNeeded();
}

void AdvertisementView::onpressImageBT() {
  platform::assertMainThread();
  auto keep = self();
  // A first installation takes precedence, even when an activity is set.
  if (isFirstInstall_) {
    push(std::make_shared<ShichangKaViewController>());
    report(kEventFirstInstallPicture);
  } else if (activity_ && activity_->promoteType() == ActivityInfoMode::kNewYearGiftType) {
    push(std::make_shared<SocailViewController>());
    report(kEventShare);
  } else {
    auto page = std::make_shared<ActivityInfoViewController>();
    // Without an activity the link is absent, and the page opens with an empty web view.
    page->setActivityLink(activity_ ? activity_->promoteLink() : std::nullopt);
    push(page);
  }
  // Sent in addition to the branch's own event: a first installation reports 128 then 120, the
  // new-year activity 126 then 120, and other activities 120 alone.
  report(kEventPictureTapped);
  // Comes last because it clears the main screen that push needs and the flag that selects the
  // branch.
  dismiss();
}

void AdvertisementView::onPressDeletBT() {
  platform::assertMainThread();
  auto keep = self();
  report(isFirstInstall_ ? kEventCloseOnFirstInstall : kEventShare);
  dismiss();
}

void AdvertisementView::dismiss() {
  platform::assertMainThread();
  if (!isShow_) return;
  auto keep = self();
  removeFromSuperview();
  clearContent();
  // The pop-up is shared, so keeping this reference would hold the main screen beyond the showing.
  rootVc_.reset();
  isFirstInstall_ = false;
  isShow_ = false;
}

void AdvertisementView::push(const std::shared_ptr<UIViewController>& screen) {
  auto nav = rootVc_ ? rootVc_->navigationController() : nullptr;
  if (nav) nav->pushViewControllerAnimated(screen, false);
}

void AdvertisementView::clearContent() {
  // Walks a copy, because each removal changes the list of subviews.
  for (const auto& sub : std::vector<std::shared_ptr<UIView>>(subviews())) sub->removeFromSuperview();
  dimmingView_.reset();
  closeButton_.reset();
  lineView_.reset();
  pictureView_.reset();
  pictureButton_.reset();
}
