// Cases on a pad (VELNORIA_DEVICE_IDIOM=pad), where the library's bars draw for themselves.
#include <gtest/gtest.h>

#include "foundation/UIDevice+X.h"
#include "foundation/UIImage+X.h"
#include "interface/ZJBlurView.h"
#include "interface/ZJTabBarController.h"
#include "tests/interface/InterfaceTestSupport.h"
#include "tests/interface/NavigationTestSupport.h"

using interfacetest::describe;
using interfacetest::near;
using interfacetest::pixelAtPoint;

namespace {
// 20 × 10 pixels: the top half red, the bottom half blue.
std::shared_ptr<UIImage> redOverBlue() {
  // Four bytes per pixel, row by row from the top: rows 0 to 4 are red, 5 to 9 blue, all opaque.
  std::vector<std::uint8_t> px;
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x)
      px.insert(px.end(), {static_cast<std::uint8_t>(y < 5 ? 255 : 0), 0, static_cast<std::uint8_t>(y < 5 ? 0 : 255), 255});
  return UIImage::imageWithCGImage(CGImage::createFromStraightRGBA(20, 10, std::move(px), true));
}
}  // namespace

TEST(OnAPad, TheTabBarDrawsItsImageUpright) {
  platform::testkit::TestEnvironment env;
  // Stops the case when the process does not run as a pad, since the bar's own drawing is expected
  // only there.
  ASSERT_TRUE(UIDeviceX::isIPad());
  auto tabs = ZJTabBarController::createInstanceWithBarHeightBkImage(10, redOverBlue());
  auto bar = tabs->tabBar();
  // As large as the image, 20 × 10, so the picture is drawn unscaled and rows can be compared
  // directly.
  bar->setFrame(CGRectMake(0, 0, 20, 10));
  auto& cls = ZJTabBar::staticClass();
  // Both names lead to the library's drawing, while the next check shows that UITabBar's own stays
  // reachable under the other name.
  EXPECT_EQ(cls.instanceMethod("drawRect:"), cls.instanceMethod("ZJTabBarDrawRect:"));
  EXPECT_EQ(cls.instanceMethod("ZJTabBarOrininalDrawRect:"), UITabBar::staticClass().instanceMethod("drawRect:"));

  auto snapshot = UIImageX::imageWithView(*bar);
  // Sampled near the edges, well away from the colour change at 5. An image drawn upside down
  // would swap the two results.
  auto top = pixelAtPoint(*snapshot, 10, 1), bottom = pixelAtPoint(*snapshot, 10, 9);
  EXPECT_TRUE(near(top, 255, 0, 0, 2)) << describe(top);
  EXPECT_TRUE(near(bottom, 0, 0, 255, 2)) << describe(bottom);
}

TEST(OnAPad, TheBlurViewsToolbarDrawsNothingAndTakesTheTint) {
  platform::testkit::TestEnvironment env;
  auto blur = std::make_shared<ZJBlurView>(CGRectMake(0, 0, 20, 20));
  auto clear = pixelAtPoint(*UIImageX::imageWithView(*blur), 10, 10);
  // Fully transparent before a tint is set, so the green found later can come only from the tint.
  EXPECT_EQ(clear.a, 0) << "the toolbar's drawing is switched off: " << describe(clear);

  auto tint = UIColor::colorWithRedGreenBlueAlpha(0, 1, 0, 1);
  blur->setBlurTintColor(tint);
  // On a pad the toolbar's background carries the tint, and the extra colour layer stays without
  // one.
  EXPECT_EQ(blur->toolbar()->backgroundColor(), tint);
  EXPECT_EQ(blur->extraColorLayer()->backgroundColor(), nullptr);
  auto tinted = pixelAtPoint(*UIImageX::imageWithView(*blur), 10, 10);
  EXPECT_TRUE(near(tinted, 0, 255, 0, 1)) << describe(tinted);
}

namespace {
// Adds nothing to the fixture; it gives the pad's navigation cases a suite name of their own.
struct PadNavigation : navtest::NavigationFixture {};
}  // namespace

TEST_F(PadNavigation, TransitionsLastLongerAndThereIsNoEdgeSwipe) {
  // edgePan() gives null when the controller's view has no edge recogniser.
  EXPECT_FALSE(edgePan());
  EXPECT_DOUBLE_EQ(ZJNavigationAnimatedTransitioning::sharedDuration(), static_cast<double>(0.35f));
  auto b = screen("B");
  nav->pushViewControllerAnimated(b, true);
  auto slide = cast<CABasicAnimation>(b->view()->layer()->animationForKey("position"));
  ASSERT_TRUE(slide);
  EXPECT_DOUBLE_EQ(slide->duration(), static_cast<double>(0.35f));
  auto tabBar = std::make_shared<UITabBar>(CGRectMake(0, 431, 768, 49));
  // The push above has installed the tab bar hook, so the bar takes the pad's 0.35 s, not the
  // block's 1 s.
  UIView::animateWithDurationAnimations(1, [&] { tabBar->setFrame(CGRectMake(0, 480, 768, 49)); });
  auto position = cast<CABasicAnimation>(tabBar->layer()->animationForKey("position"));
  ASSERT_TRUE(position);
  EXPECT_DOUBLE_EQ(position->duration(), static_cast<double>(0.35f));
}
