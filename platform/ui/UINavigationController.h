#pragma once
// The navigation controller (a stack of controllers, the top one's view on screen under a
// navigation bar) and its bar (the top item's title and bar button items, a back button, the
// bar's look, and a process-wide appearance that new bars take).
//
// The controller's delegate (not kept) hears before and after a controller shows, and may take
// over the animation of a push or pop: from system 7 on, for an animated push or pop of a
// controller whose view is in a window it is asked for an animated transitioning object (and then for an interactive one);
// with one, the controller calls its animateTransition (or the interactive object's
// startInteractiveTransition) with a context whose container is the controller's view, and the
// push or pop ends when the context's completeTransition comes: YES as usual (the "did" calls
// then), NO puts the old top back (the stack, the bar and the old top's view as they were).
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/NSAttributedString.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIViewControllerTransitioning.h"

class UINavigationController;

enum UIBarMetrics : std::int64_t { UIBarMetricsDefault = 0, UIBarMetricsCompact = 1 };

// The bar title's text attributes under their older names (font and colour are the attributed
// text's names; the shadow's colour is a colour, its offset an NSValue of a size).
inline constexpr const char* UITextAttributeFont = NSFontAttributeName;
inline constexpr const char* UITextAttributeTextColor = NSForegroundColorAttributeName;
inline constexpr const char* UITextAttributeTextShadowColor = "UITextAttributeTextShadowColor";
inline constexpr const char* UITextAttributeTextShadowOffset = "UITextAttributeTextShadowOffset";
enum UIBarStyle : std::int64_t { UIBarStyleDefault = 0, UIBarStyleBlack = 1, UIBarStyleBlackTranslucent = 2 };

// The colour the platform's bars (navigation bar, toolbar, tab bar) paint without a tint of
// their own: light for the default style, dark for black, slightly see-through when translucent.
std::shared_ptr<UIColor> UIBarDefaultColor(UIBarStyle style, bool translucent);
// Fills the rectangle of the current context with the tint, else UIBarDefaultColor.
void UIBarFillBackground(const CGRect& rect, const std::shared_ptr<UIColor>& tint, UIBarStyle style, bool translucent);

class UINavigationBar : public UIView {
  VELNORIA_OBJECT(UINavigationBar, UIView)
 public:
  static constexpr CGFloat kHeight = 44;
  static constexpr CGFloat kStatusBarHeight = 20;

  // The process-wide look: what is set here, new bars start with.
  static std::shared_ptr<UINavigationBar> appearance();

  UINavigationBar();

  // Subclasses may keep the tint elsewhere.
  virtual std::shared_ptr<UIColor> barTintColor() const { return barTintColor_; }
  virtual void setBarTintColor(std::shared_ptr<UIColor> c) { barTintColor_ = std::move(c); }
  const NSAttributedString::Attributes& titleTextAttributes() const { return titleTextAttributes_; }
  // Also answered by name ("setTitleTextAttributes:", a dictionary).
  void setTitleTextAttributes(NSAttributedString::Attributes a) { titleTextAttributes_ = std::move(a); }
  std::shared_ptr<UIImage> backgroundImageForBarMetrics(UIBarMetrics metrics) const;
  void setBackgroundImageForBarMetrics(std::shared_ptr<UIImage> image, UIBarMetrics metrics);
  std::shared_ptr<UIImage> shadowImage() const { return shadowImage_; }
  void setShadowImage(std::shared_ptr<UIImage> i) { shadowImage_ = std::move(i); }
  bool isTranslucent() const { return translucent_; }
  void setTranslucent(bool t) { translucent_ = t; }
  UIBarStyle barStyle() const { return barStyle_; }
  void setBarStyle(UIBarStyle s) { barStyle_ = s; }

  // The items shown, bottom to top (the navigation controller keeps them). The top item's
  // stored bar button items' custom views and its title view are the bar's subviews, placed by
  // layoutSubviews through their setFrame (left items from the left edge, right items from the
  // right edge, the title view centred).
  const std::vector<std::shared_ptr<UINavigationItem>>& items() const { return items_; }
  void setItems(std::vector<std::shared_ptr<UINavigationItem>> items);
  std::shared_ptr<UINavigationItem> topItem() const { return items_.empty() ? nullptr : items_.back(); }
  std::shared_ptr<UINavigationItem> backItem() const;
  // The back button is shown when there is an item below the top one, the top item neither
  // hides it nor has left items of its own.
  bool showsBackButton() const;
  std::string backButtonTitle() const;
  // A tap on the back button: the navigation controller pops (animated). False when none shows.
  bool tapBackButton();

  // What the bar itself shows for a finger to touch, in its coordinates, where drawOwnContent
  // draws it: the back button (no item), then the top item's bar button items that have no view
  // of their own (a title, a picture or a system item's word; spaces left out). Items with a
  // custom view are touched through that view, a subview of the bar.
  struct TouchablePart {
    std::shared_ptr<UIBarButtonItem> item;  // null for the back button
    std::string title;                      // what it shows in words; empty for a picture
    CGRect frame;
  };
  std::vector<TouchablePart> touchableParts() const;

  void setNavigationController(const std::shared_ptr<UINavigationController>& nav) { nav_ = nav; }
  // By UINavigationItem.
  void itemDidChange(UINavigationItem* item);
  void layoutSubviews() override;

  static void registerMethods(platform::MethodTable<UINavigationBar>& t);

 protected:
  void describeDetails(std::string& out) const override;
  // The bar's background (the default background image, else the tint, else the platform's bar
  // colour for the style), then the top item's title (unless it has a title view), in the title
  // text attributes' font and colour (bold 17, black or white by the style), centred between
  // the items; the back button (a chevron and the back title) and the items that have no view
  // of their own (their titles or images) in the tint.
  void drawOwnContent(const CGRect& rect) override;

 private:
  explicit UINavigationBar(bool prototype);
  void refreshItemViews();
  void setTitleTextAttributesMessage(std::shared_ptr<NSDictionary> attributes) {
    setTitleTextAttributes(attributes ? attributes->map() : NSAttributedString::Attributes{});
  }
  std::shared_ptr<UIColor> barTintColor_;
  NSAttributedString::Attributes titleTextAttributes_;
  std::shared_ptr<UIImage> backgroundImages_[2];
  std::shared_ptr<UIImage> shadowImage_;
  bool translucent_ = true;
  UIBarStyle barStyle_ = UIBarStyleDefault;
  std::vector<std::shared_ptr<UINavigationItem>> items_;
  std::vector<std::shared_ptr<UIView>> itemViews_;  // custom views of the top item, shown on the bar
  std::weak_ptr<UINavigationController> nav_;
};

enum UINavigationControllerOperation : std::int64_t {
  UINavigationControllerOperationNone = 0,
  UINavigationControllerOperationPush = 1,
  UINavigationControllerOperationPop = 2,
};

// The navigation controller's delegate; every call is optional.
class UINavigationControllerDelegate {
 public:
  virtual ~UINavigationControllerDelegate() = default;
  // navigationController:willShowViewController:animated:: when a push, pop or new stack starts.
  virtual void navigationControllerWillShowViewControllerAnimated(UINavigationController& /*nav*/,
                                                                  const std::shared_ptr<UIViewController>& /*vc*/,
                                                                  bool /*animated*/) {}
  // navigationController:didShowViewController:animated:: when it has ended (not after a
  // transition whose context completed with NO).
  virtual void navigationControllerDidShowViewControllerAnimated(UINavigationController& /*nav*/,
                                                                 const std::shared_ptr<UIViewController>& /*vc*/,
                                                                 bool /*animated*/) {}
  // navigationController:animationControllerForOperation:fromViewController:toViewController::
  // null leaves the animation to the controller.
  virtual std::shared_ptr<UIViewControllerAnimatedTransitioning>
  navigationControllerAnimationControllerForOperationFromViewControllerToViewController(
      UINavigationController& /*nav*/, UINavigationControllerOperation /*operation*/,
      const std::shared_ptr<UIViewController>& /*from*/, const std::shared_ptr<UIViewController>& /*to*/) {
    return nullptr;
  }
  // navigationController:interactionControllerForAnimationController:.
  virtual std::shared_ptr<UIViewControllerInteractiveTransitioning>
  navigationControllerInteractionControllerForAnimationController(
      UINavigationController& /*nav*/, const std::shared_ptr<UIViewControllerAnimatedTransitioning>& /*animator*/) {
    return nullptr;
  }
};

class UINavigationController : public UIViewController {
  VELNORIA_OBJECT(UINavigationController, UIViewController)
 public:
  UINavigationController() = default;
  // A controller whose bar is the given one (a nib's controller gets the bar of the class its
  // nib names).
  explicit UINavigationController(std::shared_ptr<UINavigationBar> bar) : bar_(std::move(bar)) {}
  // initWithRootViewController:.
  static std::shared_ptr<UINavigationController> initWithRootViewController(
      const std::shared_ptr<UIViewController>& root);
  // initWithRootViewController: sent to a controller made otherwise (from a nib): the root is
  // pushed without animation, through pushViewControllerAnimated.
  void initWithRootViewControllerOnInstance(const std::shared_ptr<UIViewController>& root);

  std::shared_ptr<UINavigationControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<UINavigationControllerDelegate>& d) { delegate_ = d; }

  const std::vector<std::shared_ptr<UIViewController>>& viewControllers() const { return childViewControllers(); }
  void setViewControllersAnimated(const std::vector<std::shared_ptr<UIViewController>>& vcs, bool animated);
  std::shared_ptr<UIViewController> topViewController() const;
  // The top controller, or what is presented over the navigation controller.
  std::shared_ptr<UIViewController> visibleViewController() const;

  // The controller becomes the top one at once; its view replaces the old top's view when the
  // transition ends. A controller already in a stack is refused; one that another navigation
  // controller has popped but not yet let go finishes leaving it first. Subclasses may take over push
  // and the pops (the platform's own code calls them virtually too).
  virtual void pushViewControllerAnimated(const std::shared_ptr<UIViewController>& vc, bool animated);
  // Null, and nothing happens, when only the root is left. The new top's view comes in front at
  // once (over the views of a transition still under way, which ends); the popped controllers'
  // views take no touch and leave when the transition ends.
  virtual std::shared_ptr<UIViewController> popViewControllerAnimated(bool animated);
  virtual std::vector<std::shared_ptr<UIViewController>> popToRootViewControllerAnimated(bool animated);
  // The controllers popped; empty when `vc` is not in the stack.
  virtual std::vector<std::shared_ptr<UIViewController>> popToViewControllerAnimated(
      const std::shared_ptr<UIViewController>& vc, bool animated);

  std::shared_ptr<UINavigationBar> navigationBar();
  bool isNavigationBarHidden() const { return barHidden_; }
  void setNavigationBarHidden(bool hidden) { setNavigationBarHiddenAnimated(hidden, false); }
  void setNavigationBarHiddenAnimated(bool hidden, bool animated);

  void loadView() override;

 protected:
  std::vector<std::shared_ptr<UIViewController>> childViewControllersForAppearance() const override;

 private:
  void transition(const std::shared_ptr<UIViewController>& from, const std::shared_ptr<UIViewController>& to,
                  bool animated, std::vector<std::shared_ptr<UIViewController>> leaving,
                  UINavigationControllerOperation operation);
  // What a transition leaves behind when it ends: the views of the controllers that are no longer
  // on top go, and the views of popped controllers, kept from touches meanwhile, take them again.
  struct Outgoing {
    std::vector<std::shared_ptr<UIViewController>> controllers;
    std::vector<std::pair<std::shared_ptr<UIView>, bool>> quieted;  // with the setting each had
  };
  // Ends the pending transition. A transition ended early because another one starts hands what
  // it leaves behind to `carry`, for the new one to clear when it ends.
  void finishTransition(Outgoing* carry = nullptr);
  // A custom transition whose context completed with NO: the old top comes back.
  void revertTransition();
  // The view of the controller on top goes just below the bar (on top without a bar), in its
  // content frame, unless it is there already.
  void showTopView(const std::shared_ptr<UIViewController>& vc);
  // Clears what a transition leaves behind, but the top controller's view.
  void clearOutgoing(Outgoing& outgoing);
  // Tells whoever watches the screen that what this controller shows changed.
  void tellNavigationChanged();
  void syncBar();
  // Where a controller's view goes: the whole view, or below the bar when the controller does
  // not extend under it (edgesForExtendedLayout, an opaque bar).
  CGRect contentFrameFor(const std::shared_ptr<UIViewController>& vc);
  // The controller's scroll view gets the bar's height as its top inset when its view lies
  // under a see-through bar (automaticallyAdjustsScrollViewInsets).
  void adjustScrollInsets(UIViewController& vc);

  std::shared_ptr<UINavigationBar> bar_;
  bool barLinked_ = false;
  bool barHidden_ = false;
  std::weak_ptr<UINavigationControllerDelegate> delegate_;
  struct Pending {
    std::shared_ptr<UIViewController> from, to;
    std::vector<std::shared_ptr<UIViewController>> leaving;  // leave the stack when it ends
    Outgoing outgoing;
    UINavigationControllerOperation operation = UINavigationControllerOperationNone;
    bool animated = false;
    bool visible = false;                          // the screens were told they go and come
    AppearanceMove fromMove = 0, toMove = 0;       // the moves begun, ended with the transition
    std::shared_ptr<platform::Cancelable> task;
    // A custom transition: its context and the objects that run it.
    std::shared_ptr<UIViewControllerContextTransitioning> context;
    std::shared_ptr<UIViewControllerAnimatedTransitioning> animator;
    std::shared_ptr<UIViewControllerInteractiveTransitioning> interactive;
  };
  std::unique_ptr<Pending> pending_;
};
