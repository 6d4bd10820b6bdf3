/*
 * Gives the tab bar its fixed height and draws its background image. Both values are picked up in
 * the constructor from the slot that the controller's factory fills while the nib loads. Window
 * changes are passed on to the delegate.
 */
#include "interface/ZJTabBar.h"

#include "foundation/UIDevice+X.h"
#include "interface/ZJDrawRectHook.h"
#include "interface/ZJTabBarController.h"

void ZJTabBar::registerMethods(platform::MethodTable<ZJTabBar>& t) {
  t.method("ZJTabBarDrawRect:", &ZJTabBar::ZJTabBarDrawRect);
  t.method("ZJTabBarOrininalDrawRect:", &ZJTabBar::ZJTabBarOrininalDrawRect);
  // The class's first use.
  if (UIDeviceX::iosVersion() < 7 || UIDeviceX::isIPad())
    ZJDrawRectHook::replaceDrawRect(t.cls(), "ZJTabBarDrawRect:", "ZJTabBarOrininalDrawRect:");
}

ZJTabBar::ZJTabBar() {
  if (auto param = ZJTabBarControllerCreateParam::current()) {
    imgBK_ = param->bkImage();
    fTabBarHeight_ = param->height();
  }
}

// The proposed size is ignored, so the height is the same whatever space is offered.
CGSize ZJTabBar::sizeThatFits(CGSize) const { return CGSizeMake(frame().size.width, fTabBarHeight_); }

void ZJTabBar::willMoveToWindow(UIWindow* window) {
  UITabBar::willMoveToWindow(window);
  if (internalDelegate_ && internalDelegate_->respondsToSelector("onTabbarWillShow:"))
    internalDelegate_->performSelector("onTabbarWillShow:", {NSNumber::make(window != nullptr)});
}

void ZJTabBar::ZJTabBarDrawRect(const Id& rect) {
  auto ctx = UIGraphicsGetCurrentContext();
  if (!imgBK_ || !imgBK_->CGImage() || !ctx) return;
  auto value = cast<NSValue>(rect);
  const CGRect r = value ? value->CGRectValue() : bounds();
  // The pixels are drawn the platform's way (upside down in this space), so the space is flipped.
  ctx->translateCTM(0, fTabBarHeight_);
  // Translating before scaling maps y to height - y: with a height of 49, y = 0 lands on 49 and y
  // = 49 on 0.
  ctx->scaleCTM(1, -1);
  ctx->drawImage(r, imgBK_->CGImage());
}
