// Form sheets on a pad (VELNORIA_DEVICE_IDIOM=pad; a 768 x 1024 screen and system 6.1 set before
// anything reads them): the size the caller chooses, the container's frame rule and a form sheet
// over a form sheet.
#include <gtest/gtest.h>

#include "foundation/UIDevice+X.h"
#include "interface/UIView+UIViewControllerPresentDismissHelper.h"
#include "interface/UIViewController+X.h"
#include "interface/ZJModalViewHelper.h"
#include "platform/device/DeviceState.h"
#include "tests/interface/InterfaceTestSupport.h"

using interfacetest::named;
using interfacetest::TestAppDelegate;
namespace X = UIViewControllerX;

namespace {
// Gives each test a root controller in a key window on a pad-sized screen. If an ASSERT in SetUp
// fails, gtest skips the test body, so no test runs with the wrong device or system.
struct PadFixture : ::testing::Test {
  platform::testkit::TestEnvironment env;
  std::shared_ptr<TestAppDelegate> delegate = std::make_shared<TestAppDelegate>();
  std::shared_ptr<UIViewController> root = named("root");

  void SetUp() override {
    ASSERT_TRUE(platform::device::DeviceState::setSetting("VELNORIA_SYSTEM_VERSION", "6.1"));
    UIScreen::mainScreen()->setSize(CGSizeMake(768, 1024));
    ASSERT_TRUE(UIDeviceX::isIPad());
    ASSERT_LT(UIDeviceX::iosVersion(), 7);
    UIApplication::sharedApplication()->setDelegate(delegate);
    delegate->window = std::make_shared<UIWindow>();
    delegate->window->setRootViewController(root);
    delegate->window->makeKeyAndVisible();
    env.runUntilIdle();
  }
  // A controller whose view has the given size.
  static std::shared_ptr<UIViewController> sized(const std::string& title, CGFloat w, CGFloat h) {
    auto vc = named(title);
    vc->view()->setFrame(CGRectMake(0, 0, w, h));
    return vc;
  }
  // Sheets are asked for from root even while another one is up; the stacked test relies on the
  // call finding the upper presenter itself. The presentation is animated, so a second passes
  // before frames are read.
  void presentSheet(const std::shared_ptr<UIViewController>& vc, CGSize size) {
    X::presentFormsheetForController_xFormSizeCenterOffsetFormAutoResizingMaskAnimatedCompletion(
        root, vc, size, CGSizeMake(5, 5), 0, true, nullptr);
    env.fastForwardBy(1);
  }
};

// The casts drop fractions of a point, so a frame that is off by less than one can still match.
std::string frameText(const CGRect& r) {
  return "(" + std::to_string(static_cast<int>(r.origin.x)) + " " + std::to_string(static_cast<int>(r.origin.y)) +
         "; " + std::to_string(static_cast<int>(r.size.width)) + " " + std::to_string(static_cast<int>(r.size.height)) +
         ")";
}
}  // namespace

TEST_F(PadFixture, AFormSheetWithAZeroSideTakesItsViewsSizeAndSitsCentred) {
  auto sheet = sized("sheet", 400, 500);
  // One zero side discards the whole size: the 300 is not used either, and the view's 400 × 500
  // applies. Centred, that gives x = (768 - 400) / 2 = 184 and y = (1024 - 500) / 2 = 262.
  presentSheet(sheet, CGSizeMake(0, 300));
  ASSERT_TRUE(UIViewUIViewControllerPresentDismissHelper::isDropShadowHookInstalled());
  auto container = sheet->view()->superview();
  ASSERT_TRUE(container);
  EXPECT_STREQ(container->className(), "UIDropShadowView");
  EXPECT_EQ(sheet->modalPresentationStyle(), UIModalPresentationFormSheet);
  EXPECT_EQ(frameText(container->frame()), "(184 262; 400 500)");
  EXPECT_EQ(frameText(sheet->view()->frame()), "(0 0; 400 500)");
  EXPECT_EQ(root->view()->window(), delegate->window) << "the presenter stays on screen";
}

TEST_F(PadFixture, TheContainerFollowsTheFrameRule) {
  auto sheet = sized("sheet", 100, 100);
  presentSheet(sheet, CGSizeMake(300, 200));
  auto container = sheet->view()->superview();
  ASSERT_TRUE(container);
  struct Case {
    const char* name;
    CGRect asked;
    const char* expected;
  };
  // The asked 540 × 620 gives way to the sheet's 300 × 200, and x is centred at (768 - 300) / 2 =
  // 234. An asked y of 100 becomes (1024 - 200) / 2 = 412, while 600, below the middle at 512, is
  // kept.
  const Case cases[] = {
      {"upper half: centred", CGRectMake(0, 100, 540, 620), "(234 412; 300 200)"},
      {"lower half: the asked y", CGRectMake(0, 600, 540, 620), "(234 600; 300 200)"},
      {"zero: kept", CGRectZero, "(0 0; 0 0)"},
  };
  // The cases share one container, so each frame is set over the result of the one before.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    container->setFrame(c.asked);
    EXPECT_EQ(frameText(container->frame()), c.expected);
  }

  // Below system 7, with the status bar shown and the root view beneath it, half its height more.
  root->view()->setFrame(CGRectMake(0, 20, 768, 1004));
  container->setFrame(CGRectMake(0, 100, 540, 620));
  EXPECT_EQ(frameText(container->frame()), "(234 422; 300 200)");
  UIApplication::sharedApplication()->setStatusBarHidden(true);
  container->setFrame(CGRectMake(0, 100, 540, 620));
  EXPECT_EQ(frameText(container->frame()), "(234 412; 300 200)");
}

TEST_F(PadFixture, AFormSheetThePlatformPresentsAloneKeepsItsFrame) {
  auto sheet = sized("sheet", 100, 100);
  presentSheet(named("first"), CGSizeMake(300, 200));  // the container class is exchanged by now
  // The first sheet has to be gone before root can present another by the platform's own call.
  X::dismissModalViewControllerAnimated_x(root, false);
  env.fastForwardBy(1);
  sheet->setModalPresentationStyle(UIModalPresentationFormSheet);
  ASSERT_TRUE(root->presentViewControllerAnimatedCompletion(sheet, false, nullptr));
  // No size was chosen for this sheet, so the exchanged class must leave the platform's 540 × 620
  // alone: x = (768 - 540) / 2 = 114 and y = (1024 - 620) / 2 = 202.
  EXPECT_EQ(frameText(sheet->view()->superview()->frame()), "(114 202; 540 620)");
}

TEST_F(PadFixture, AFormSheetOverAFormSheetComesFromAZeroSizedTemporaryPresenter) {
  auto lower = sized("lower", 100, 100), upper = sized("upper", 100, 100);
  presentSheet(lower, CGSizeMake(500, 600));
  presentSheet(upper, CGSizeMake(300, 300));

  auto tmp = ZJModalViewHelper::sharedInstance()->getPDExtraDataOfObjectNeedCreate(lower, false)->tmpPresenter();
  ASSERT_TRUE(tmp);
  EXPECT_EQ(frameText(tmp->view()->frame()), "(0 0; 0 0)");
  EXPECT_EQ(tmp->view()->superview(), lower->view());
  // The platform sees the temporary controller as the presenter, while the _x accessors below step
  // over it and link the two sheets directly. Code that walks the chain gets different answers
  // from the two.
  EXPECT_EQ(upper->presentingViewController(), tmp);
  EXPECT_EQ(X::parentViewController_x(upper), lower);
  EXPECT_EQ(X::presentedViewController_x(lower), upper);
  EXPECT_EQ(X::topPresentedViewController_x(), upper);
  EXPECT_EQ(ZJModalViewHelper::sharedInstance()->currentPresentedCount(), 2);
  // The upper sheet is centred on the screen, not on the lower sheet: (768 - 300) / 2 = 234 and
  // (1024 - 300) / 2 = 362.
  EXPECT_EQ(frameText(upper->view()->superview()->frame()), "(234 362; 300 300)");

  // Dismissed from the lower sheet: the upper one goes first, then the lower one.
  X::dismissModalViewControllerAnimated_x(lower, true);
  // Two seconds leave room for two animated dismissals, one after the other.
  env.fastForwardBy(2);
  EXPECT_EQ(X::topPresentedViewController_x(), root);
  EXPECT_EQ(delegate->window->subviews().size(), 1u) << "no container is left behind";
}
