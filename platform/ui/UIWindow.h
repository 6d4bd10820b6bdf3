#pragma once
// Windows: the roots of the view trees on screen. A window is hidden until it is made visible
// (makeKeyAndVisible or setHidden(false)); it then joins the application's window list, and its
// root view controller appears (viewWillAppear now, viewDidAppear on the next turn of the main
// queue).
#include <memory>

#include "platform/ui/UIView.h"

class UIViewController;

class UIWindow : public UIView {
  VELNORIA_OBJECT(UIWindow, UIView)
 public:
  // A window the size of the main screen.
  UIWindow();
  explicit UIWindow(const CGRect& frame);

  std::shared_ptr<UIViewController> rootViewController() const { return rootViewController_; }
  // The controller's view fills the window; the old root's view leaves it. On a visible window
  // the old root disappears and the new one appears.
  void setRootViewController(const std::shared_ptr<UIViewController>& vc);

  void makeKeyWindow();
  void makeKeyAndVisible();
  bool isKeyWindow() const;
  void setHidden(bool hidden) override;

  // A finger put down at `from`, moved to `to` and lifted (both in the window's coordinates):
  // the view hit at `from` is sent touches began, moved and ended with one touch, which follows
  // the finger in that view's coordinates. False, and nothing sent, when no view there takes
  // touches.
  bool simulateTouchFromTo(CGPoint from, CGPoint to);

 private:
  void joinApplication();
  std::shared_ptr<UIViewController> rootViewController_;
};
