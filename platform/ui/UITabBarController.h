#pragma once
// The tab-bar controller: a list of controllers, one of them selected and shown above a tab bar
// that has one item (each controller's tabBarItem) per controller.
//
// The tab bar is the controller's own unless one is given: a nib's controller takes the bar of
// the class its nib names. The controller owns the bar and is its delegate. A tap on a tab
// button selects that tab's controller through setSelectedViewController (virtual, so a
// subclass's selection runs), then the bar's delegate hears tabBarDidSelectItem.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ui/UITabBar.h"
#include "platform/ui/UIViewController.h"

class UITabBarController : public UIViewController, public UITabBarDelegate {
  VELNORIA_OBJECT(UITabBarController, UIViewController)
 public:
  // A controller with a tab bar of its own, or with the given one.
  explicit UITabBarController(std::shared_ptr<UITabBar> tabBar = nullptr);

  std::shared_ptr<UITabBar> tabBar();

  const std::vector<std::shared_ptr<UIViewController>>& viewControllers() const { return childViewControllers(); }
  // The controllers become the tabs (null ones, repeats and controllers of another parent are
  // left out) and the bar's items their tabBarItems; the selected controller stays when it is
  // still listed, else the first is selected.
  void setViewControllersAnimated(const std::vector<std::shared_ptr<UIViewController>>& vcs, bool animated);

  std::shared_ptr<UIViewController> selectedViewController() const { return selected_.lock(); }
  // Shows a listed controller (its view above the bar, its item selected); an unlisted one
  // changes nothing.
  virtual void setSelectedViewController(const std::shared_ptr<UIViewController>& vc);
  // The selected controller's index; NSNotFound when none is.
  std::size_t selectedIndex() const;
  // An index outside the list changes nothing.
  virtual void setSelectedIndex(std::size_t index);

  void loadView() override;
  void viewWillLayoutSubviews() override;

  // By the tab bar: a tab button was tapped.
  void selectTappedItem(const std::shared_ptr<UITabBarItem>& item);

 protected:
  std::vector<std::shared_ptr<UIViewController>> childViewControllersForAppearance() const override;

 private:
  void adoptTabBar();
  void layoutContent();
  std::shared_ptr<UITabBar> tabBar_;
  bool adopted_ = false;
  std::weak_ptr<UIViewController> selected_;
};
