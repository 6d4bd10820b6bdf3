#pragma once
// The navigation controller (a stack of controllers, the top one's view on screen under a
// navigation bar) and its bar (the top item's title and bar button items, a back button, the
// bar's look, and a process-wide appearance that new bars take).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/NSAttributedString.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIViewController.h"

class UINavigationController;

enum UIBarMetrics : std::int64_t { UIBarMetricsDefault = 0, UIBarMetricsCompact = 1 };
enum UIBarStyle : std::int64_t { UIBarStyleDefault = 0, UIBarStyleBlack = 1 };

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

  void setNavigationController(const std::shared_ptr<UINavigationController>& nav) { nav_ = nav; }
  // By UINavigationItem.
  void itemDidChange(UINavigationItem* item);
  void layoutSubviews() override;

 protected:
  void describeDetails(std::string& out) const override;
  // The bar's background: the default background image, else the tint, else the platform's bar
  // colour for the style.
  void drawOwnContent(const CGRect& rect) override;

 private:
  explicit UINavigationBar(bool prototype);
  void refreshItemViews();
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

class UINavigationController : public UIViewController {
  VELNORIA_OBJECT(UINavigationController, UIViewController)
 public:
  UINavigationController() = default;
  // initWithRootViewController:.
  static std::shared_ptr<UINavigationController> initWithRootViewController(
      const std::shared_ptr<UIViewController>& root);

  const std::vector<std::shared_ptr<UIViewController>>& viewControllers() const { return childViewControllers(); }
  void setViewControllersAnimated(const std::vector<std::shared_ptr<UIViewController>>& vcs, bool animated);
  std::shared_ptr<UIViewController> topViewController() const;
  // The top controller, or what is presented over the navigation controller.
  std::shared_ptr<UIViewController> visibleViewController() const;

  // The controller becomes the top one at once; its view replaces the old top's view when the
  // transition ends. A controller already in a stack is refused.
  void pushViewControllerAnimated(const std::shared_ptr<UIViewController>& vc, bool animated);
  // Null, and nothing happens, when only the root is left.
  std::shared_ptr<UIViewController> popViewControllerAnimated(bool animated);
  std::vector<std::shared_ptr<UIViewController>> popToRootViewControllerAnimated(bool animated);
  // The controllers popped; empty when `vc` is not in the stack.
  std::vector<std::shared_ptr<UIViewController>> popToViewControllerAnimated(const std::shared_ptr<UIViewController>& vc,
                                                                           bool animated);

  std::shared_ptr<UINavigationBar> navigationBar();
  bool isNavigationBarHidden() const { return barHidden_; }
  void setNavigationBarHidden(bool hidden) { setNavigationBarHiddenAnimated(hidden, false); }
  void setNavigationBarHiddenAnimated(bool hidden, bool animated);

  void loadView() override;

 protected:
  std::vector<std::shared_ptr<UIViewController>> childViewControllersForAppearance() const override;

 private:
  void transition(const std::shared_ptr<UIViewController>& from, const std::shared_ptr<UIViewController>& to,
                  bool animated, std::vector<std::shared_ptr<UIViewController>> leaving);
  void finishTransition();
  void syncBar();
  CGRect contentFrame();

  std::shared_ptr<UINavigationBar> bar_;
  bool barHidden_ = false;
  struct Pending {
    std::shared_ptr<UIViewController> from, to;
    std::vector<std::shared_ptr<UIViewController>> leaving;  // leave the stack when it ends
    bool visible = false;
    std::shared_ptr<platform::Cancelable> task;
  };
  std::unique_ptr<Pending> pending_;
};
