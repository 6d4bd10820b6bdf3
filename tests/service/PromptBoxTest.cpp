/*
 * Checks the toast, the loading box and the log browser that the application puts on screen,
 * driving their animations and timers with a simulated clock. The fixture makes a window the key
 * window, and the tests then look for the results in its subviews or its root controller.
 * YJPrivateTools keeps the current toast and its removal timer between calls, so the fixture
 * clears them after each test.
 */
#include <gtest/gtest.h>

#include "platform/testing/TestEnvironment.h"
#include "platform/ui/UIKit.h"
#include "service/YJPrivateTools.h"

using platform::testkit::TestEnvironment;

namespace {
struct PromptFixture : ::testing::Test {
  // Declared before the window, so it is constructed first and destroyed last.
  TestEnvironment env;
  std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>();
  void SetUp() override { window->makeKeyAndVisible(); }
  // Runs while the environment and the window still exist, since members are destroyed only
  // afterwards.
  void TearDown() override { YJPrivateTools::removeNotify(); }
  // Includes toasts that are still fading, because a view counts until it leaves the window.
  std::vector<std::shared_ptr<ToastView>> toastsOnScreen() {
    std::vector<std::shared_ptr<ToastView>> out;
    for (auto& v : window->subviews())
      if (auto t = std::dynamic_pointer_cast<ToastView>(v)) out.push_back(t);
    return out;
  }
};
}  // namespace

TEST_F(PromptFixture, AToastShowsOverTheKeyWindowAndGoes) {
  YJPrivateTools::showPromptBox("已提速");
  auto shown = toastsOnScreen();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0]->text(), "已提速");
  EXPECT_EQ(shown[0]->tag(), YJPrivateTools::kPromptTag);
  EXPECT_DOUBLE_EQ(shown[0]->center().x, window->frame().size.width / 2);
  EXPECT_DOUBLE_EQ(shown[0]->center().y, UIScreen::mainScreen()->bounds().size.height - 64);
  // 0.5 + 1 + 0.5 = 2 seconds on screen: at 1.9 the toast is still there, at 2.1 it is gone. The
  // timer that forgets it runs separately, so the pointer is checked only at 3.1.
  env.fastForwardBy(1.9);
  EXPECT_EQ(toastsOnScreen().size(), 1u) << "fading in 0.5 s, staying 1 s, fading out 0.5 s";
  env.fastForwardBy(0.2);
  EXPECT_TRUE(toastsOnScreen().empty());
  env.fastForwardBy(1);
  EXPECT_EQ(YJPrivateTools::currentToastForTesting(), nullptr) << "the 3-second timer forgets it";
  EXPECT_EQ(env.pendingTaskCount(), 0u);
}

TEST_F(PromptFixture, ANewPromptReplacesTheOldOneAndItsTimer) {
  YJPrivateTools::showPromptBox("first");
  // Held here so that its state can be checked after the replacement. Left valid, it would fire
  // 2.2 seconds into the second prompt and act on the wrong toast.
  auto firstTimer = YJPrivateTools::removalTimerForTesting();
  env.fastForwardBy(0.8);
  YJPrivateTools::showPromptBox("");
  auto shown = toastsOnScreen();
  ASSERT_EQ(shown.size(), 1u) << "at most one toast is visible";
  EXPECT_EQ(shown[0]->text(), "") << "an empty text still shows an (empty) toast";
  EXPECT_FALSE(firstTimer->isValid());
  EXPECT_TRUE(YJPrivateTools::removalTimerForTesting()->isValid());
  env.fastForwardBy(3);
  EXPECT_TRUE(toastsOnScreen().empty());
  EXPECT_EQ(YJPrivateTools::currentToastForTesting(), nullptr);
}

TEST_F(PromptFixture, LoadingBoxShowsAndHidesThenPrompts) {
  // With no view given, the box is placed in the key window.
  YJPrivateTools::showLoadBoxWithShowTextWithView("加载中", nullptr);
  auto box = YJPrivateTools::loadBoxForTesting();
  ASSERT_TRUE(box);
  EXPECT_EQ(box->superview(), window);
  EXPECT_EQ(box->labelText(), "加载中");
  env.fastForwardBy(0.3);
  EXPECT_TRUE(box->isShown());
  // Hiding with a text does two things: the box leaves its superview and the text appears as a
  // toast.
  YJPrivateTools::hideLoadBoxWithShowText("完成");
  env.fastForwardBy(0.3);
  EXPECT_EQ(box->superview(), nullptr) << "removed from its superview once hidden";
  ASSERT_TRUE(YJPrivateTools::currentToastForTesting());
  EXPECT_EQ(YJPrivateTools::currentToastForTesting()->text(), "完成");
}

#include "service/log/ZJSystemLogger.h"

TEST_F(PromptFixture, DevelopUIShowsTheLogBrowserOnlyWhenTheLogIsOn) {
  auto root = std::make_shared<UIViewController>();
  window->setRootViewController(root);
  auto browser = std::make_shared<UIViewController>();
  // The factory returns a controller the test holds, so the one on screen can be compared by
  // identity.
  ZJSystemLogger::setLogFilesBrowserFactory([browser] { return browser; });
  ZJSystemLogger::activeDevelopUI();
  // Gives a presentation time to happen, so that finding none means something.
  env.fastForwardBy(1);
  EXPECT_EQ(root->presentedViewController(), nullptr) << "the log is off";
  ZJSystemLogger::instance()->setEnabled(true);
  ZJSystemLogger::activeDevelopUI();
  env.fastForwardBy(1);
  auto nav = std::dynamic_pointer_cast<UINavigationController>(root->presentedViewController());
  ASSERT_TRUE(nav);
  EXPECT_EQ(nav->topViewController(), browser);
  // The logger and its factory outlive the test; clearing the factory also releases the browser
  // captured in the lambda.
  ZJSystemLogger::instance()->setEnabled(false);
  ZJSystemLogger::setLogFilesBrowserFactory(nullptr);
}
