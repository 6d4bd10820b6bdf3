#pragma once
// A container that shows the views of child controllers ("panels") side by side in one horizontal
// stack, each sliding over the one to its left like a sheet of paper. Panels are pushed on the
// right and popped from the right. At rest the left panel of the visible pair is pinned at the
// minus position near the left edge and the right one is flush with the right edge; older panels
// lie hidden under the left one. One or two fingers drag the pair at three fifths of their travel;
// on release the panels snap to rest, some with a short bounce. An optional fixed right panel lies
// behind all panels. ZJStackScrollItem wraps one panel.
//
// Geometry: x(P) and w(P) are read from the panel controller's view frame; W and H are the
// container view's width and height. An absent window field (itemAtLeft2, ...) reads as a zero
// frame and takes no message. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/UIKit.h"

class ZJStackScrollViewController;

// The delegate's messages travel by name; each is sent only when the delegate answers it.
namespace ZJStackScrollViewControllerDelegate {
// (array of the controllers about to go, the last panel first; the container)
inline constexpr const char* kWillPop = "controllers:willPopFromStackScrollViewController:";
// (the container, the touch) -> a number: YES lets the one-finger recogniser see the touch
inline constexpr const char* kShouldGestureReceiveTouch = "stackScrollViewController:shouldGestureReceiveTouch:";
// (the new minus-position flag as a number)
inline constexpr const char* kMinusPosChanged = "onSliderReachesMinusPosChanged:";
}  // namespace ZJStackScrollViewControllerDelegate

class ZJStackScrollItem : public NSObject {
  VELNORIA_OBJECT(ZJStackScrollItem, NSObject)
 public:
  ZJStackScrollItem() = default;
  // A new hidden item, then setCtrl, setFrame and setHoster in that order.
  static std::shared_ptr<ZJStackScrollItem> itemWithCtrlFrameHoster(const std::shared_ptr<UIViewController>& ctrl,
                                                                    const CGRect& frame,
                                                                    const std::shared_ptr<ZJStackScrollViewController>& hoster);
  // The bar shadow of a panel: offset (-10, 0) for a panel with others to its left, (10, 0) for
  // the first panel; opacity 0.4, black, radius 12; then the shadow path follows the bounds.
  static void applyShadowOnViewForRight(UIView& view, bool forRight);

  // Stores the frame; a shown item with a loaded view moves its view there too.
  void setFrame(const CGRect& frame);
  const CGRect& frame() const { return frame_; }
  // Showing puts the loaded view into the hoster's view at the stored frame, restacks the
  // panels and applies the shadow; hiding takes the view out. Nothing when the value is unchanged.
  void setHidden(bool hidden);
  bool hidden() const { return hidden_; }
  void forceLoadView();
  // NO when hidden or the view is not loaded; else whether the view's layer has a shadow radius.
  bool isViewShadowApplied() const;

  const std::shared_ptr<UIViewController>& ctrl() const { return ctrl_; }
  void setCtrl(std::shared_ptr<UIViewController> ctrl) { ctrl_ = std::move(ctrl); }
  std::shared_ptr<ZJStackScrollViewController> hoster() const { return hoster_.lock(); }
  void setHoster(const std::shared_ptr<ZJStackScrollViewController>& hoster) { hoster_ = hoster; }

 private:
  bool hidden_ = true;
  std::shared_ptr<UIViewController> ctrl_;
  std::weak_ptr<ZJStackScrollViewController> hoster_;
  CGRect frame_ = CGRectZero;
};

class ZJStackScrollViewController : public UIViewController,
                                    public UIGestureRecognizerDelegate,
                                    public CAAnimationDelegate {
  VELNORIA_OBJECT(ZJStackScrollViewController, UIViewController)
 public:
  using Item = std::shared_ptr<ZJStackScrollItem>;

  // init / initWithNibName:bundle:: the base initialiser, then the defaults.
  ZJStackScrollViewController();
  ZJStackScrollViewController(std::string nibName, std::shared_ptr<NSBundle> nibBundle);

  // ---- the stack
  // Adds a panel for `ctrl` after the panel of `invoker` (or of its parent controller), dropping
  // the panels after that one; `isStackStart` empties the stack first.
  void pushControllerInvokeByControllerIsStackStart(const std::shared_ptr<UIViewController>& ctrl,
                                                    const std::shared_ptr<UIViewController>& invoker,
                                                    bool isStackStart);
  // Removes the panel of `ctrl` and every panel after it; nothing for a controller not stacked.
  void popController(const std::shared_ptr<UIViewController>& ctrl);
  // Null without panels, else the panels' controllers in stack order.
  std::shared_ptr<NSArray> viewControllersStack() const;
  std::shared_ptr<UIViewController> rightPanelViewController() const { return rightPanelViewController_; }
  void setRightPanelViewController(const std::shared_ptr<UIViewController>& vc);
  bool isMinusPos() const { return isMinusPos_; }
  Id delegate() const { return delegate_.lock(); }
  void setDelegate(const Id& delegate) { delegate_ = delegate; }
  // The item at a valid index.
  Item itemAtIndex(std::int64_t index) const;
  // The index of the first panel whose controller is `vc` (identity), -1 when none.
  std::int64_t indexOfViewController(const std::shared_ptr<UIViewController>& vc) const;

  // ---- steps
  void internalPopViewControllerAtIndex(std::int64_t index);
  void clearAll();
  void checkHidden();
  void checkMinusPos();
  void expandTouchArea(bool expand);
  void removeAllAnimations();
  void arrangeVisibleViewLevels();
  void setupRightPanelView();

  // ---- animation ends
  // Stop selector of the plain snaps, pushes and pops.
  void animationDidStopFinishedContext(const Id& animationID, const Id& finished, const Id& context);
  // The first bounce of a pair ends.
  void animationDidStopFinished(CAAnimation& animation, bool finished) override;
  // Stop selector of the tagged snaps and of pushes of three or more panels: the bounce.
  void bounceBackFinishedContext(const Id& animationID, const Id& finished, const Id& context);

  // ---- the drag: the action of both pan recognisers
  void handlePanGesture(const Id& recognizer);

  // ---- platform overrides
  void viewDidLoad() override;
  void didReceiveMemoryWarning() override;
  bool shouldAutorotateToInterfaceOrientation(std::int64_t /*orientation*/) const { return true; }
  bool shouldAutorotate() const { return true; }
  bool shouldAutomaticallyForwardRotationMethods() const { return true; }
  void willAnimateRotationToInterfaceOrientationDuration(std::int64_t orientation, double duration);
  void didRotateFromInterfaceOrientation(std::int64_t fromOrientation);
  bool gestureRecognizerShouldReceiveTouch(UIGestureRecognizer& recognizer, const Id& touch) override;

  // ---- state, read by tests and tools
  const std::string& dragDirection() const { return dragDirection_; }
  double viewXPosition() const { return viewXPosition_; }
  double displacementPosition() const { return displacementPosition_; }
  double lastTouchPoint() const { return lastTouchPoint_; }
  double panStartPoint() const { return panStartPoint_; }
  CGPoint posOfItemAtRightAtTouchBegan() const { return posOfItemAtRightAtTouchBegan_; }
  CGPoint posOfItemAtLeftAtTouchBegan() const { return posOfItemAtLeftAtTouchBegan_; }
  const Item& itemAtLeft() const { return itemAtLeft_; }
  const Item& itemAtRight() const { return itemAtRight_; }
  const Item& itemAtLeft2() const { return itemAtLeft2_; }
  const Item& itemAtRight2() const { return itemAtRight2_; }
  double panActionAnimationDuration() const { return panActionAnimationDuration_; }
  double pushAndPopAnimationDuration() const { return pushAndPopAnimationDuration_; }
  std::int64_t slideItemsMinusXPos() const { return slideItemsMinusXPos_; }
  std::int64_t slideItemsStartXPos() const { return slideItemsStartXPos_; }
  const std::shared_ptr<UIPanGestureRecognizer>& panRecognizer() const { return panRecognizer_; }
  const std::shared_ptr<UIPanGestureRecognizer>& panRecognizerTwoFinger() const { return panRecognizerTwoFinger_; }
  const std::vector<Item>& arStackItems() const { return arStackItems_; }

  static void registerMethods(platform::MethodTable<ZJStackScrollViewController>& t);

 private:
  void init_();
  std::int64_t indexOfItem(const Item& item) const;
  double width();
  double height();
  // Opens an old-style animation with the settings every move of the container uses.
  void beginMove(const Id& tag, double duration, bool fromCurrentState, const Item& cacheItem);
  void commitMove(const std::string& stopSelector);
  // The drag's steps.
  void anchor(double displacement);
  void moveLeft(double e);
  void moveRight(double e);
  void finishDrag();
  void collapseCheck();
  void bounce(const Item& item, double offset, const std::string& key, bool withDelegate);
  void tellMinusPos(bool value);

  std::string dragDirection_;
  double viewXPosition_ = 0;
  double displacementPosition_ = 0;
  double lastTouchPoint_ = -1.0;
  double panStartPoint_ = 0;
  CGPoint posOfItemAtRightAtTouchBegan_ = CGPointZero;
  CGPoint posOfItemAtLeftAtTouchBegan_ = CGPointZero;
  Item itemAtLeft_;
  Item itemAtRight_;
  Item itemAtLeft2_;
  Item itemAtRight2_;
  double panActionAnimationDuration_ = 0;
  double pushAndPopAnimationDuration_ = 0;
  std::int64_t slideItemsMinusXPos_ = 0;
  std::int64_t slideItemsStartXPos_ = 0;
  std::shared_ptr<UIPanGestureRecognizer> panRecognizer_;
  std::shared_ptr<UIPanGestureRecognizer> panRecognizerTwoFinger_;
  std::vector<Item> arStackItems_;
  bool isMinusPos_ = false;
  WeakId delegate_;
  std::shared_ptr<UIViewController> rightPanelViewController_;
};
