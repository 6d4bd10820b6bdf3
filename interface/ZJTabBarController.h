#pragma once
// A tab-bar controller that draws its own tab visuals: for each tab an image view (and, with a
// label procedure, a label) laid over the platform's tab button, switching between a named
// unselected and selected image, a shared background image behind the selected tab, and fades
// of the tabs or the whole screen when the user switches tabs. Made from the nib
// "ZJTabBarController" of the library's resource bundle, with a ZJTabBar.
//
// The last tapped tab index and the previously selected tab index are shared by every instance
// (both 0 at start). Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "interface/ZJTabBar.h"

// The creation parameter of a ZJTabBarController: the tab bar's background image and height. One
// sits in a process-wide slot only while createInstanceWithBarHeightBkImage runs.
class ZJTabBarControllerCreateParam : public NSObject {
  VELNORIA_OBJECT(ZJTabBarControllerCreateParam, NSObject)
 public:
  std::shared_ptr<UIImage> bkImage() const { return bkImage_; }
  void setBkImage(std::shared_ptr<UIImage> image) { bkImage_ = std::move(image); }
  double height() const { return height_; }
  void setHeight(double h) { height_ = h; }

  // The process-wide slot: the parameter of the controller being made, or null.
  static std::shared_ptr<ZJTabBarControllerCreateParam> current();
  static void setCurrent(std::shared_ptr<ZJTabBarControllerCreateParam> param);

 private:
  std::shared_ptr<UIImage> bkImage_;
  double height_ = 0;
};

class ZJTabBarController : public UITabBarController {
  VELNORIA_OBJECT(ZJTabBarController, UITabBarController)
 public:
  // 0 none, 1 fade the tabs, 2 fade the whole screen.
  enum AnimationType : std::int32_t { kAnimationNone = 0, kAnimationFadeTabs = 1, kAnimationFadeAll = 2 };
  using LabelConfigProc = std::function<void(const std::shared_ptr<UILabel>& label, bool selected)>;

  // Puts a parameter with the height and image in the slot, loads the nib "ZJTabBarController"
  // from the library's bundle (no owner, no options), empties the slot and answers the nib's first
  // top-level object (null when it is not such a controller).
  static std::shared_ptr<ZJTabBarController> createInstanceWithBarHeightBkImage(double height,
                                                                              std::shared_ptr<UIImage> bkImage);

  // initWithCoder:: the lists empty, and a ZJTabBar given by the nib takes the controller as its
  // internal delegate.
  explicit ZJTabBarController(std::shared_ptr<UITabBar> tabBar);
  ~ZJTabBarController() override;

  // A controller not yet listed is appended with its two image names (nil names are stored
  // empty) and its new index answered; a listed one gets its names replaced and its index
  // answered.
  std::int64_t addViewControllerImgUnselectedImgSelected(const std::shared_ptr<UIViewController>& vc,
                                                         const std::optional<std::string>& unselected,
                                                         const std::optional<std::string>& selected);
  // Replaces the names of a listed controller; nothing for another.
  void setViewControllerImgUnselectedImgSelected(const std::shared_ptr<UIViewController>& vc,
                                                 const std::optional<std::string>& unselected,
                                                 const std::optional<std::string>& selected);
  // Removes a listed controller with its names.
  void removeViewController(const std::shared_ptr<UIViewController>& vc);
  // Null outside the list.
  std::shared_ptr<UIViewController> viewControllerAtIndex(std::int64_t index) const;
  std::uint64_t controllerCount() const { return marCtrls_.size(); }
  // The tab's image view; null outside the image views the last refresh made.
  std::shared_ptr<UIImageView> getItemView(std::int64_t index) const;

  // Builds the tab visuals over the tab buttons for the listed controllers.
  void refreshView();
  // Selection with the visuals: nothing at all (the platform's selection included) unless the
  // controller is listed and the visuals exist.
  void setSelectedViewController(const std::shared_ptr<UIViewController>& vc) override;
  // The listed controller at the index; an index outside the list does nothing.
  void setSelectedIndex(std::size_t index) override;
  // The tap animation by animationType; the platform's handling is not run.
  void tabBarDidSelectItem(UITabBar& tabBar, const std::shared_ptr<UITabBarItem>& item) override;
  // Fades the tab's image view and label, each when the index is within its list.
  void doAnimationOnItemOfIndex(std::int64_t index);
  // With a label procedure: the procedure styles the label, then the label takes the slot's width.
  void applyStyleOnLabelSelected(const std::shared_ptr<UILabel>& label, bool selected);
  // Sent by the tab bar when it moves to or from a window.
  void onTabbarWillShow(const Id& number);

  std::int32_t animationType() const { return animationType_; }
  void setAnimationType(std::int32_t type) { animationType_ = type; }
  const LabelConfigProc& customLabelConfigProc() const { return customLabelConfigProc_; }
  void setCustomLabelConfigProc(LabelConfigProc proc) { customLabelConfigProc_ = std::move(proc); }
  std::shared_ptr<UIImage> imgSelectedBK() const { return imgSelectedBK_; }
  // Stores it; an existing selected-background view shows it at once.
  void setImgSelectedBK(std::shared_ptr<UIImage> image);
  // Views to attach to a tab's button, keyed by the tab index as decimal text.
  const std::shared_ptr<NSMutableDictionary>& dictIndexAttachedSubviews() const { return dictIndexAttachedSubviews_; }
  // The labels of the last refresh (empty without a label procedure).
  const std::vector<std::shared_ptr<UILabel>>& labels() const { return marLabels_; }
  std::shared_ptr<UIImageView> selectedImageView() const { return selectedImageView_; }

  bool shouldAutorotate() const { return true; }
  bool shouldAutorotateToInterfaceOrientation(std::int64_t) const { return true; }

  static void registerMethods(platform::MethodTable<ZJTabBarController>& t) {
    t.method("onTabbarWillShow:", &ZJTabBarController::onTabbarWillShow);
  }

 private:
  std::size_t indexOfController(const std::shared_ptr<UIViewController>& vc) const;
  // Whole points of the tab bar's width per listed controller; 0 without controllers.
  double slotWidth();
  std::shared_ptr<UIView> attachedViewAt(std::int64_t index) const;

  std::vector<std::shared_ptr<UIViewController>> marCtrls_;
  std::vector<std::string> marUnselImages_;
  std::vector<std::string> marSelImages_;
  std::vector<std::shared_ptr<UIImageView>> marCustomViews_;
  std::vector<std::shared_ptr<UILabel>> marLabels_;
  std::shared_ptr<UIImageView> selectedImageView_;
  std::int32_t animationType_ = kAnimationNone;
  LabelConfigProc customLabelConfigProc_;
  std::shared_ptr<UIImage> imgSelectedBK_;
  std::shared_ptr<NSMutableDictionary> dictIndexAttachedSubviews_;
};
