/*
 * Answers questions about the status bar and the main bundle, and fits the root view to the space
 * the bar leaves. The frame is worked out afresh from the current orientation on each call, while
 * the bar's height is measured once and kept in a shared slot.
 */
#include "foundation/UIApplication+X.h"

#include <algorithm>

#include "platform/home/SharedObject.h"
#include "platform/core/NSBundle.h"
#include "platform/core/ThreadChecks.h"

namespace UIApplicationX {

namespace {
// -1 until measured.
platform::SharedValue<double>& statusBarHeightSlot() {
  static auto& slot = platform::SharedValue<double>::make(-1);
  return slot;
}

std::string infoText(const char* key) {
  return platform::stringValue(NSBundle::mainBundle()->objectForInfoDictionaryKey(key));
}
}  // namespace

bool isStatusBarPortrait() {
  const auto o = UIApplication::sharedApplication()->statusBarOrientation();
  return o == UIInterfaceOrientationPortrait || o == UIInterfaceOrientationPortraitUpsideDown;
}

CGRect mainScreenContentFrame() {
  CGRect frame = UIScreen::mainScreen()->bounds();
  auto app = UIApplication::sharedApplication();
  if (app->isStatusBarHidden()) return frame;
  constexpr CGFloat kStrip = 20;
  // The bounds are treated as fixed to the portrait device, so landscape takes the strip from the
  // width: 320 by 480 becomes 300 by 480, and 320 by 460 in portrait. The origin moves only where
  // the bar lies at the low end of the axis.
  switch (app->statusBarOrientation()) {
    case UIInterfaceOrientationPortrait:
      frame.origin.y = kStrip;
      frame.size.height -= kStrip;
      break;
    case UIInterfaceOrientationPortraitUpsideDown: frame.size.height -= kStrip; break;
    case UIInterfaceOrientationLandscapeRight: frame.size.width -= kStrip; break;
    case UIInterfaceOrientationLandscapeLeft:
      frame.origin.x = kStrip;
      frame.size.width -= kStrip;
      break;
    default: break;
  }
  return frame;
}

void adjustRootViewFrameForStatusBarChanged() {
  platform::assertMainThread();
  auto window = UIApplication::sharedApplication()->keyWindow();
  auto root = window ? window->rootViewController() : nullptr;
  auto view = root ? root->view() : nullptr;
  // A view in no window is left as it is.
  if (view && view->window()) view->setFrame(mainScreenContentFrame());
}

double statusBarHeight() {
  platform::assertMainThread();
  double h = statusBarHeightSlot().copy();
  if (h >= 0) return h;
  auto app = UIApplication::sharedApplication();
  const bool hidden = app->isStatusBarHidden();
  // A hidden bar has no frame to measure, so it is shown for the reading and hidden again
  // afterwards.
  if (hidden) app->setStatusBarHidden(false);
  const CGRect f = app->statusBarFrame();
  // The bar's frame may be wide or tall depending on orientation; the shorter side is its
  // thickness, 20 for both 320 by 20 and 20 by 480.
  h = std::min(f.size.width, f.size.height);
  if (hidden) app->setStatusBarHidden(true);
  statusBarHeightSlot().with([h](double& kept) { kept = h; });
  return h;
}

std::string bundleName() { return infoText("CFBundleName"); }
std::string bundleVersion() { return infoText("CFBundleVersion"); }
std::string bundleShortVersion() { return infoText("CFBundleShortVersionString"); }

}  // namespace UIApplicationX
