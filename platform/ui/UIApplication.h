#pragma once
// The application object, as far as the interface framework needs it: its windows and the key
// window, and a text of everything on screen for tests and the console.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/UIGeometry.h"
#include "platform/ui/UIResponder.h"

class UIWindow;

// The orientations of the interface (and of the status bar), as the platform numbers them.
enum UIInterfaceOrientation : std::int64_t {
  UIInterfaceOrientationUnknown = 0,
  UIInterfaceOrientationPortrait = 1,
  UIInterfaceOrientationPortraitUpsideDown = 2,
  UIInterfaceOrientationLandscapeRight = 3,
  UIInterfaceOrientationLandscapeLeft = 4,
};

class UIApplication : public UIResponder {
  VELNORIA_OBJECT(UIApplication, UIResponder)
 public:
  static std::shared_ptr<UIApplication> sharedApplication();

  // The window that was last made key (while it is alive), or null.
  std::shared_ptr<UIWindow> keyWindow() const;
  // The application's windows that are alive, in the order they joined.
  std::vector<std::shared_ptr<UIWindow>> windows() const;

  // The status bar: shown in portrait unless set otherwise. Its frame is in screen coordinates:
  // a strip kStatusBarHeight points high along the top of the screen as the interface is turned
  // (the top, bottom, left or right edge of the portrait screen); zero while it is hidden.
  static constexpr CGFloat kStatusBarHeight = 20;
  UIInterfaceOrientation statusBarOrientation() const { return statusBarOrientation_; }
  void setStatusBarOrientation(UIInterfaceOrientation o) { statusBarOrientation_ = o; }
  bool isStatusBarHidden() const { return statusBarHidden_; }
  void setStatusBarHidden(bool hidden) { statusBarHidden_ = hidden; }
  CGRect statusBarFrame() const;

  // What is on screen: each visible window's tree, then the alerts and action sheets shown.
  std::string visibleTreeDescription() const;

  // By UIWindow.
  void addWindow(const std::shared_ptr<UIWindow>& window);
  void setKeyWindow(const std::shared_ptr<UIWindow>& window);
  // Tests: forget every window; the status bar is shown in portrait again.
  void resetForTesting();

 private:
  std::vector<std::weak_ptr<UIWindow>> windows_;
  std::weak_ptr<UIWindow> keyWindow_;
  UIInterfaceOrientation statusBarOrientation_ = UIInterfaceOrientationPortrait;
  bool statusBarHidden_ = false;
};
