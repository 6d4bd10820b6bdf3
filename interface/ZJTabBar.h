#pragma once
// The tab bar of ZJTabBarController, made by that controller's nib: a fixed height and an
// optional background image, both from the creation parameter, and a delegate (the owning
// controller, not retained) told when the bar moves to or from a window.
//
// On systems below version 7 and on a pad, the class's first use replaces its "drawRect:" with
// ZJTabBarDrawRect: (the previous drawing kept under ZJTabBarOrininalDrawRect:), so the bar
// draws its background image in place of the platform's background.
#include <memory>

#include "platform/Foundation.h"
#include "platform/ui/UIKit.h"

class ZJTabBar : public UITabBar {
  VELNORIA_OBJECT(ZJTabBar, UITabBar)
 public:
  // initWithCoder:: the image and height from ZJTabBarControllerCreateParam's slot (none and 0
  // without a parameter).
  ZJTabBar();

  std::shared_ptr<UIImage> imgBK() const { return imgBK_; }
  double tabBarHeight() const { return fTabBarHeight_; }
  // The owning controller; it clears itself when it goes.
  NSObject* internalDelegate() const { return internalDelegate_; }
  void setInternalDelegate(NSObject* delegate) { internalDelegate_ = delegate; }

  // The bar's current frame width and its height.
  CGSize sizeThatFits(CGSize size) const override;
  // Sends the delegate onTabbarWillShow: (a number, YES for a window, NO for none) when it
  // answers it.
  void willMoveToWindow(UIWindow* window) override;

  // The background image drawn into the rectangle flipped vertically (translated by the bar's
  // height and scaled by (1, -1)); nothing without an image.
  void ZJTabBarDrawRect(const Id& rect);
  void ZJTabBarOrininalDrawRect(const Id& /*rect*/) {}
  static void registerMethods(platform::MethodTable<ZJTabBar>& t);

 private:
  std::shared_ptr<UIImage> imgBK_;
  double fTabBarHeight_ = 0;
  NSObject* internalDelegate_ = nullptr;
};
