#pragma once
// The promotion pop-up: one promotion picture with a close button, laid over the whole main
// screen on a dimmed background. A tap on the picture opens, without animation on the main
// screen's navigation controller, the duration-card screen on a first installation, the share
// screen for the new-year activity ("new_year_gift", compared exactly), or else the activity page
// on the activity's link; each tap reports its statistics events and dismisses the pop-up.
//
//   auto ad = AdvertisementView::sharedInstance();
//   ad->setActivity(activity);
//   ad->setImage(UIImage::imageNamed("promotion"));
//   ad->showInSupviewWithFirstInstall(nav->view(), false);
//
// There is one shared pop-up, tagged 12001 (the main screen clears it by that tag before it opens
// a purchase, which leaves `isShow` as it was). Its content is built at every showing and
// emptied at dismissal. The main screen is read by message name ("rootVC" of the application
// delegate), since this library does not link it. Main thread only.
#include <cstdint>
#include <memory>

#include "screenbase/ZebqoView.h"
#include "promotions/ActivityManager.h"

class AdvertisementView : public ZebqoView {
  VELNORIA_OBJECT(AdvertisementView, ZebqoView)
 public:
  static constexpr std::int64_t kTag = 12001;
  // The first-launch guide's tag: the pop-up goes beneath the guide.
  static constexpr std::int64_t kFirstGuideTag = 12011;
  // The statistics events.
  static constexpr std::int32_t kEventPictureTapped = 120;
  static constexpr std::int32_t kEventShare = 126;
  static constexpr std::int32_t kEventCloseOnFirstInstall = 127;
  static constexpr std::int32_t kEventFirstInstallPicture = 128;
  // The pictures.
  static constexpr const char* kDeleteImage = "activity_delete";
  static constexpr const char* kLineImage = "activity_line";
  static constexpr const char* kNewUserImage = "activity_newuser";

  static std::shared_ptr<AdvertisementView> sharedInstance();
  AdvertisementView();

  // Shows the pop-up in `view`: beneath the first-launch guide when `view` holds it directly,
  // else on top; filling the main screen's navigation view; fading in over 0.5 s.
  void showInSupviewWithFirstInstall(const std::shared_ptr<UIView>& view, bool firstInstall);
  // Builds the content (any earlier content is dropped first).
  void initView();
  // The picture's action.
  void onpressImageBT();
  // The close button's action: 127 on a first installation, else 126; then dismisses.
  void onPressDeletBT();
  // Removes the pop-up and empties it; nothing while it is not shown.
  void dismiss();

  bool isShow() const { return isShow_; }
  void setIsShow(bool v) { isShow_ = v; }
  const std::shared_ptr<UIImage>& image() const { return image_; }
  void setImage(std::shared_ptr<UIImage> v) { image_ = std::move(v); }
  const std::shared_ptr<ActivityInfoMode>& activity() const { return activity_; }
  void setActivity(std::shared_ptr<ActivityInfoMode> v) { activity_ = std::move(v); }
  bool isFirstInstall() const { return isFirstInstall_; }
  // The main screen while the pop-up is shown.
  const std::shared_ptr<UIViewController>& rootVc() const { return rootVc_; }

  // The content while it is shown (null otherwise).
  const std::shared_ptr<UIView>& dimmingView() const { return dimmingView_; }
  const std::shared_ptr<UIButton>& closeButton() const { return closeButton_; }
  const std::shared_ptr<UIImageView>& lineView() const { return lineView_; }
  const std::shared_ptr<UIImageView>& pictureView() const { return pictureView_; }
  const std::shared_ptr<UIButton>& pictureButton() const { return pictureButton_; }

  static void registerMethods(platform::MethodTable<AdvertisementView>& t) {
    t.method("onpressImageBT", &AdvertisementView::onpressImageBT);
    t.method("onPressDeletBT", &AdvertisementView::onPressDeletBT);
    t.method("dismiss", &AdvertisementView::dismiss);
  }

 private:
  // Pushes a new screen on the main screen's navigation controller, without animation.
  void push(const std::shared_ptr<UIViewController>& screen);
  void clearContent();

  std::shared_ptr<UIViewController> rootVc_;
  bool isFirstInstall_ = false;
  bool isShow_ = false;
  std::shared_ptr<UIImage> image_;
  std::shared_ptr<ActivityInfoMode> activity_;

  std::shared_ptr<UIView> dimmingView_;
  std::shared_ptr<UIButton> closeButton_;
  std::shared_ptr<UIImageView> lineView_;
  std::shared_ptr<UIImageView> pictureView_;
  std::shared_ptr<UIButton> pictureButton_;
};
