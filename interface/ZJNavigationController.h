#pragma once
// The library's navigation controller: a platform navigation controller that is its own platform
// delegate. It refuses pushes and pops while a transition runs, tells the pushed and popped
// screens and its own delegate before and after each push and pop (by message name, each only
// when answered), pops on a swipe from the left edge (an interactive transition), animates every
// push and pop with its own transition object (ZJNavigationAnimatedTransitioning), makes and
// animates back buttons, and applies each screen's own bar settings (ZJExtraNavigationItem) to
// its ZJNavigationBar after every push and pop.
//
// It comes from the nib "ZJNavigationController" of the library's bundle (createInstanceWith...),
// whose bar is a ZJNavigationBar. Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "interface/ZJCustomBarItemView.h"
#include "interface/ZJExtraNavigationItem.h"
#include "interface/ZJNaviCustomTitleLabel.h"
#include "interface/ZJNavigationBar.h"

class ZJNavigationAnimatedTransitioning;

// The creation parameter of a ZJNavigationController: the bar's background image and size. One
// sits in a process-wide slot only while a controller is being made; the bar reads it while it is
// decoded.
class ZJNavigationControllerCreateParam : public NSObject {
  VELNORIA_OBJECT(ZJNavigationControllerCreateParam, NSObject)
 public:
  std::shared_ptr<UIImage> imgBK() const { return imgBK_; }
  void setImgBK(std::shared_ptr<UIImage> image) { imgBK_ = std::move(image); }
  CGSize barSize() const { return barSize_; }
  void setBarSize(CGSize size) { barSize_ = size; }

  // The process-wide slot: the parameter of the controller being made, or null.
  static std::shared_ptr<ZJNavigationControllerCreateParam> current();
  static void setCurrent(std::shared_ptr<ZJNavigationControllerCreateParam> param);

 private:
  std::shared_ptr<UIImage> imgBK_;
  CGSize barSize_;
};

// The messages of the controller's delegate (ZJNavigationControllerDelegate) and of its screens
// travel by name; these are their names.
namespace ZJNavigationControllerMessages {
inline constexpr const char* kWillShow = "navigationController:willShowViewController:animated:";
inline constexpr const char* kDidShow = "navigationController:didShowViewController:animated:";
inline constexpr const char* kWillPush = "controller:willPushToNavigationController:";
inline constexpr const char* kDidPush = "controller:didPushToNavigationController:";
inline constexpr const char* kWillPop = "controllers:willPopFromNavigationController:";
inline constexpr const char* kDidPop = "controllers:didPopFromNavigationController:";
inline constexpr const char* kBackPressed = "backBtnPressedShouldPopFromNavigationController:";
inline constexpr const char* kRequireFailure = "navigationController:gestureRecognizer:shouldRequireFailureOfGestureRecognizer:";
inline constexpr const char* kRequiredToFail = "navigationController:gestureRecognizer:shouldBeRequiredToFailByGestureRecognizer:";
inline constexpr const char* kShouldContinuePop = "navigationControllerShouldContinueInteractivePopTransition:";
inline constexpr const char* kTryToPopRoot = "tryToPopRootViewControllerOnNavi:";
}  // namespace ZJNavigationControllerMessages

class ZJNavigationController : public UINavigationController,
                               public UINavigationControllerDelegate,
                               public UIGestureRecognizerDelegate {
  VELNORIA_OBJECT(ZJNavigationController, UINavigationController)
 public:
  // The tag of every back button the controller makes.
  static constexpr std::int64_t kBackButtonTag = 975310;
  // Called with (screen, bar) each time a screen's settings have been applied.
  using AppliedProc = std::function<void(const std::shared_ptr<UIViewController>&, const std::shared_ptr<UINavigationBar>&)>;
  using Controllers = std::vector<std::shared_ptr<UIViewController>>;

  // ---- making
  // The nib's controller: `bar` is its navigation bar. initWithCoder makes it whole (it becomes
  // its own platform delegate), as the nib does.
  explicit ZJNavigationController(std::shared_ptr<ZJNavigationBar> bar);
  ~ZJNavigationController() override;
  // initWithCoder:: after the platform's decoding, the platform delegate becomes the controller
  // itself, the after-push delay 0.5 s and the default record a new one with new title settings.
  static std::shared_ptr<ZJNavigationController> initWithCoder(std::shared_ptr<ZJNavigationBar> bar);
  // The nib's first top-level object: from the library's bundle for "ZJNavigationController",
  // else from the main bundle; null when the nib has none.
  static Id createInstanceWithNibName(const std::string& nibName);
  // The controller of the nib (nil or empty: "ZJNavigationController") with the root pushed and
  // the frame set; the bar size and image wait in the creation slot while the nib is loaded.
  static std::shared_ptr<ZJNavigationController> createInstanceWithNibNameRootControllerFrameBarSizeBarBKImage(
      const std::optional<std::string>& nibName, const std::shared_ptr<UIViewController>& root, const CGRect& frame,
      CGSize barSize, const std::shared_ptr<UIImage>& barBKImage);
  // A bar view whose helper sits on the given side, at origin (0, 0) with the size, placed
  // through its own setFrame (so the position rule applies). It is not tagged as a packing view.
  static std::shared_ptr<ZJCustomBarItemView> createBarButtonItemCustomViewForLeftViewSize(bool left, CGSize size);

  // ---- the view
  // The edge swipe (from system 7 on, not on a pad), the default record's missing values from the
  // bar (once), and the transitions' background colour from the view.
  void viewDidLoad() override;
  // The zero rectangle is ignored; any other becomes the view's frame and is stored.
  CGRect frame() const { return frame_; }
  void setFrame(const CGRect& frame);
  bool disablesAutomaticKeyboardDismissal() const { return false; }

  // ---- delegates
  // The controller's own delegate (messages by name), else the platform delegate.
  Id delegate() const;
  // Stores it; the platform delegate is the controller itself while one is set, none while it is
  // nil (the controller's transitions and its busy flag then pause).
  void setDelegate(const Id& delegate);
  Id internalDelegate() const { return internalDelegate_.lock(); }
  void setInternalDelegate(const Id& delegate) { internalDelegate_ = delegate; }

  // ---- push and pop (each does nothing while a transition runs)
  void pushViewControllerAnimated(const std::shared_ptr<UIViewController>& vc, bool animated) override;
  std::shared_ptr<UIViewController> popViewControllerAnimated(bool animated) override;
  Controllers popToViewControllerAnimated(const std::shared_ptr<UIViewController>& vc, bool animated) override;
  Controllers popToRootViewControllerAnimated(bool animated) override;

  // The before and after messages to the screens and the delegate.
  void willPushRespCheckAnimated(const std::shared_ptr<UIViewController>& vc, bool animated);
  void didPushRespCheck(const std::shared_ptr<UIViewController>& vc);
  void willPopRespCheckAnimated(const Controllers& popped, bool animated);
  void didPopRespCheck(const Controllers& popped);

  // ---- the platform's delegate calls
  void navigationControllerWillShowViewControllerAnimated(UINavigationController& nav,
                                                          const std::shared_ptr<UIViewController>& vc,
                                                          bool animated) override;
  void navigationControllerDidShowViewControllerAnimated(UINavigationController& nav,
                                                         const std::shared_ptr<UIViewController>& vc,
                                                         bool animated) override;
  std::shared_ptr<UIViewControllerAnimatedTransitioning>
  navigationControllerAnimationControllerForOperationFromViewControllerToViewController(
      UINavigationController& nav, UINavigationControllerOperation operation,
      const std::shared_ptr<UIViewController>& from, const std::shared_ptr<UIViewController>& to) override;
  std::shared_ptr<UIViewControllerInteractiveTransitioning> navigationControllerInteractionControllerForAnimationController(
      UINavigationController& nav, const std::shared_ptr<UIViewControllerAnimatedTransitioning>& animator) override;

  // ---- the edge swipe
  // The delegate's answer when it answers, else the top screen's, else NO (and YES for the second).
  bool gestureRecognizerShouldRequireFailureOfGestureRecognizer(UIGestureRecognizer& recognizer,
                                                                UIGestureRecognizer& other) override;
  bool gestureRecognizerShouldBeRequiredToFailByGestureRecognizer(UIGestureRecognizer& recognizer,
                                                                  UIGestureRecognizer& other) override;
  // The recogniser's action ("handleInteractivePopGestureRecognizer:").
  void handleInteractivePopGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer);
  // By the transition object at the end of a transition.
  void onFinishedOfAnimationTransitioningFromViewControllerToViewControllerIsCancelled(
      const std::shared_ptr<ZJNavigationAnimatedTransitioning>& transitioning,
      const std::shared_ptr<UIViewController>& from, const std::shared_ptr<UIViewController>& to, bool cancelled);

  // ---- per-screen settings
  // The screen's record; a new one (title settings copied from the default's) when it has none.
  std::shared_ptr<ZJExtraNavigationItem> extraItemForViewController(const std::shared_ptr<UIViewController>& vc);
  // The records of the stacked screens (a new plain one for a screen without), and the last
  // recorded screen's, while it lives; the others are dropped.
  void refreshExtraItems();
  // The top screen becomes the last recorded one, then refreshExtraItems.
  void refreshLastExtraItem();
  void checkAndApplyExtraItems();
  // The top screen's settings (whichever screen asks).
  void applyExtraItemSettings();
  void applyExtraItemSettingsForControllerIsPush(const std::shared_ptr<UIViewController>& vc, bool isPush);
  void updateTitleSettingsForController(const std::shared_ptr<ZJNavigationTitleSettings>& settings,
                                        const std::shared_ptr<UIViewController>& vc);
  // The screen's title view when it is a ZJNaviCustomTitleLabel.
  std::shared_ptr<ZJNaviCustomTitleLabel> titleLabelOfViewController(const std::shared_ptr<UIViewController>& vc) const;
  std::shared_ptr<ZJExtraNavigationItem> defaultExtraItem() const { return defaultExtraItem_; }
  const AppliedProc& extraItemSettingsAppliedProc() const { return extraItemSettingsAppliedProc_; }
  void setExtraItemSettingsAppliedProc(AppliedProc proc) { extraItemSettingsAppliedProc_ = std::move(proc); }

  // ---- back buttons
  bool enableBackButtonAutoTitle() const { return enableBackButtonAutoTitle_; }
  void setEnableBackButtonAutoTitle(bool e) { enableBackButtonAutoTitle_ = e; }
  // The pops' slide of the old and new back buttons (animated, with the popped screen's old back
  // view).
  void checkDidPopAnimationCustomViewBeforePop(bool animated, const std::shared_ptr<UIView>& oldBackView);
  // A back button's action ("backBtnPressed:"): pops, unless the delegate does not say YES and
  // the top screen says NO.
  void backBtnPressed(const Id& sender);
  // The last snapshot of a back button.
  std::shared_ptr<UIImage> customBackButtonImage() const { return customBackButtonImage_; }

  // ---- state
  bool isAnimating() const { return bIsAnimating_; }
  double animationDuration() const { return fAnimationDuration_; }
  std::shared_ptr<UIPercentDrivenInteractiveTransition> interactivePopTransition() const {
    return interactivePopTransition_;
  }
  std::shared_ptr<ZJNavigationAnimatedTransitioning> animatedTransitioning() const { return animatedTransitioning_; }
  // The background of the transitions' shadow view; the view's background when it loads.
  std::shared_ptr<UIColor> transitioningBKColor() const { return transitioningBKColor_; }
  void setTransitioningBKColor(std::shared_ptr<UIColor> c) { transitioningBKColor_ = std::move(c); }

  static void registerMethods(platform::MethodTable<ZJNavigationController>& t);

 private:
  struct ExtraEntry {
    std::weak_ptr<UIViewController> screen;
    std::shared_ptr<ZJExtraNavigationItem> item;
  };
  // The record kept for the screen while it lives; an entry of a screen that has gone is dropped.
  std::shared_ptr<ZJExtraNavigationItem> recordOf(const std::shared_ptr<UIViewController>& vc);
  // Push steps of the back buttons: before the platform push (the old back view and its
  // snapshot) and after it (the new button and its slide).
  struct BackSnapshot {
    std::shared_ptr<UIView> oldBackView;
    std::shared_ptr<UIImageView> oldSnapshot;
  };
  BackSnapshot takeBackButtonSnapshot();
  void setUpBackButtonAfterPush(const std::shared_ptr<UIViewController>& vc, bool animated, const BackSnapshot& old);
  void slideInBackButton(const std::shared_ptr<UIButton>& button, const BackSnapshot& old);
  std::string backTitle();
  void backButtonPressedMessage(Id sender) { backBtnPressed(sender); }
  void handleInteractivePopMessage(std::shared_ptr<UIGestureRecognizer> r) { handleInteractivePopGestureRecognizer(r); }
  std::shared_ptr<ZJNavigationBar> zjBar();

  bool bIsAnimating_ = false;
  double fAnimationDuration_ = 0.5;
  std::shared_ptr<UIImage> customBackButtonImage_;
  std::shared_ptr<UIPercentDrivenInteractiveTransition> interactivePopTransition_;
  std::shared_ptr<ZJNavigationAnimatedTransitioning> animatedTransitioning_;
  std::map<const UIViewController*, ExtraEntry> dictExtraItems_;
  const UIViewController* lastExtraItemKey_ = nullptr;
  std::weak_ptr<UIViewController> lastExtraItemScreen_;
  std::shared_ptr<ZJExtraNavigationItem> lastExtraItem_;
  bool bGotDefaultExtraItem_ = false;
  bool enableBackButtonAutoTitle_ = false;
  WeakId internalDelegate_;
  AppliedProc extraItemSettingsAppliedProc_;
  std::shared_ptr<ZJExtraNavigationItem> defaultExtraItem_;
  std::shared_ptr<UIColor> transitioningBKColor_;
  CGRect frame_;
};
