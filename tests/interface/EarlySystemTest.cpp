// Cases on a system before version 5 (VELNORIA_SYSTEM_VERSION=4.3), where the library takes its
// older roads.
#include <gtest/gtest.h>

#include "foundation/UIDevice+X.h"
#include "foundation/UIImage+X.h"
#include "interface/UINavigationItem+ZJNavigationController.h"
#include "interface/ZJBlurView.h"
#include "interface/ZJNavigationBar.h"
#include "interface/ZJTabBarController.h"
#include "tests/interface/InterfaceTestSupport.h"
#include "tests/interface/NavigationTestSupport.h"

TEST(OnAnEarlySystem, TheBarsBlurMatchesItsBounds) {
  platform::testkit::TestEnvironment env;
  // The version comes from the environment the test is run in. Stopping here keeps a run on a
  // newer version from testing the other path.
  ASSERT_LT(UIDeviceX::iosVersion(), 5);
  auto parent = std::make_shared<UIView>(CGRectMake(0, 0, 320, 480));
  auto bar = std::make_shared<ZJNavigationBar>();
  bar->setBarSize(CGSizeMake(0, 44));
  parent->addSubview(bar);
  bar->layoutIfNeeded();
  // The bar was given a width of 0 and takes 320 from its parent, and the blur view fills it
  // exactly.
  EXPECT_EQ(bar->bkView()->frame(), CGRectMake(0, 0, 320, 44));

  // The blur view's toolbar draws nothing and carries the tint.
  auto tint = UIColor::redColor();
  bar->setBarTintColor(tint);
  EXPECT_EQ(bar->bkView()->toolbar()->backgroundColor(), tint);
}

TEST(OnAnEarlySystem, PackingSizesThePackingView) {
  platform::testkit::TestEnvironment env;
  UINavigationItem item("Items");
  auto a = UIBarButtonItem::initWithCustomView(std::make_shared<UIView>(CGRectMake(0, 0, 40, 30)));
  auto b = UIBarButtonItem::initWithCustomView(std::make_shared<UIView>(CGRectMake(0, 0, 20, 44)));
  // The item belongs to no bar, so no gap or inset is known when the views are packed.
  item.setLeftBarButtonItems(NSArray::make({a, b}));
  auto packing = item.leftBarButtonItem()->customView();
  // 40 + 20 gives the width of 60, and the taller view gives the height of 44.
  EXPECT_EQ(packing->frame(), CGRectMake(0, 0, 60, 44)) << "the views' widths and the largest height, no gaps yet";
}

TEST(OnAnEarlySystem, TabTapsFadeTheWholeBar) {
  platform::testkit::TestEnvironment env;
  auto tabs = ZJTabBarController::createInstanceWithBarHeightBkImage(49, nullptr);
  for (int i = 0; i < 2; ++i) tabs->addViewControllerImgUnselectedImgSelected(std::make_shared<UIViewController>(), "u", "s");
  tabs->refreshView();
  tabs->setAnimationType(ZJTabBarController::kAnimationFadeTabs);
  // The first tab is selected to begin with, so tapping the second is a real change and starts the
  // fade.
  ASSERT_TRUE(tabs->tabBar()->buttonAtIndex(1)->simulateTap());
  // The animation is expected on the bar's layer and, as the next check shows, not on the tapped
  // item's own layer.
  EXPECT_TRUE(tabs->tabBar()->layer()->animationForKey("TabBarFade"));
  EXPECT_FALSE(tabs->getItemView(1)->layer()->animationForKey("TabBarFade"));

  // The bar's own drawing is replaced too: with no image it draws nothing.
  tabs->tabBar()->setFrame(CGRectMake(0, 0, 20, 20));
  auto snapshot = UIImageX::imageWithView(*tabs->tabBar());
  // An alpha of 0 means that the pixel near the corner was left fully transparent.
  EXPECT_EQ(snapshot->CGImage()->pixelAt(1, 1).a, 0);
}

TEST(OnAnEarlySystem, ShowingTheBarKeepsTheSelectionOfAnUnloadedTab) {
  platform::testkit::TestEnvironment env;
  auto tabs = ZJTabBarController::createInstanceWithBarHeightBkImage(49, nullptr);
  std::vector<std::shared_ptr<UIViewController>> screens;
  for (int i = 0; i < 3; ++i) {
    screens.push_back(std::make_shared<UIViewController>());
    tabs->addViewControllerImgUnselectedImgSelected(screens.back(), "u", "s");
  }
  // The qualified call runs the base class's version directly, whatever the derived class does in
  // its own. The screens are installed without loading the first one's view.
  tabs->UITabBarController::setViewControllersAnimated(screens, false);
  ASSERT_FALSE(screens[0]->isViewLoaded());
  auto window = std::make_shared<UIWindow>();
  // Putting the bar into a window is the step under test. It must neither change the selection nor
  // load the selected screen's view.
  window->addSubview(tabs->tabBar());
  EXPECT_EQ(tabs->selectedViewController(), screens[0]) << "back to the selected tab";
  EXPECT_FALSE(screens[0]->isViewLoaded());
}

namespace {
// The navigation controller before system 7: the platform's own transitions, no edge swipe.
struct EarlyNavigation : navtest::NavigationFixture {};
}  // namespace

TEST_F(EarlyNavigation, PopsAreReportedAfterTheDelayAndTheirBackItemsGo) {
  EXPECT_FALSE(edgePan()) << "no edge swipe before system 7";
  // Gives B a left item, without which its removal by the pop could not be seen.
  nav->defaultExtraItem()->setBackBtnCreateProc([] { return std::make_shared<UIButton>(CGRectMake(0, 0, 60, 30)); });
  auto b = pushed("B");
  ASSERT_TRUE(b->navigationItem()->leftBarButtonItem());
  // Empties the log of what the push reported, so the comparisons below hold events of the pop
  // only.
  take();
  EXPECT_EQ(nav->popViewControllerAnimated(true), b);
  EXPECT_FALSE(nav->animatedTransitioning()) << "the platform's own animation";
  EXPECT_FALSE(b->navigationItem()->leftBarButtonItem()) << "the popped screen's left item goes";
  // The two steps bracket the delay: at 0.49 s only the "will" events have been logged, and by
  // 0.51 s the pop has been reported as done.
  env.fastForwardBy(0.49);
  EXPECT_EQ(take(), (navtest::Log{"B.willPop [B]", "root.willShow animated"}));
  env.fastForwardBy(0.02);
  EXPECT_EQ(take(), (navtest::Log{"B.didPop [B]"}));
  // Touches must be accepted again once the pop is reported.
  EXPECT_TRUE(nav->view()->isUserInteractionEnabled());
}
