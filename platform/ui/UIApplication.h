#pragma once
// The application object, as far as the interface framework needs it: its windows and the key
// window, and a text of everything on screen for tests and the console.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/UIResponder.h"

class UIWindow;

class UIApplication : public UIResponder {
  VELNORIA_OBJECT(UIApplication, UIResponder)
 public:
  static std::shared_ptr<UIApplication> sharedApplication();

  // The window that was last made key (while it is alive), or null.
  std::shared_ptr<UIWindow> keyWindow() const;
  // The application's windows that are alive, in the order they joined.
  std::vector<std::shared_ptr<UIWindow>> windows() const;

  // What is on screen: each visible window's tree, then the alerts and action sheets shown.
  std::string visibleTreeDescription() const;

  // By UIWindow.
  void addWindow(const std::shared_ptr<UIWindow>& window);
  void setKeyWindow(const std::shared_ptr<UIWindow>& window);
  // Tests: forget every window.
  void resetForTesting();

 private:
  std::vector<std::weak_ptr<UIWindow>> windows_;
  std::weak_ptr<UIWindow> keyWindow_;
};
