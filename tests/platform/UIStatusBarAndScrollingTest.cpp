/*
 * Checks the status bar's frame in four orientations and how far a scroll view moves to bring a
 * rectangle into view. Orientation and the hidden flag belong to the shared application, so the
 * first test changes them inside a scoped TestEnvironment. A second environment, made after the
 * first has ended, must then find the defaults back.
 */
#include <gtest/gtest.h>

#include "platform/testing/TestEnvironment.h"
#include "platform/ui/UIKit.h"

using platform::testkit::TestEnvironment;

TEST(UIStatusBar, ItsFrameFollowsTheOrientationAndIsZeroWhileHidden) {
  {
    TestEnvironment env;
    UIScreen::mainScreen()->setSize(CGSizeMake(320, 480));
    auto app = UIApplication::sharedApplication();
    // The frames keep to portrait coordinates: upside down the bar lies at 480 - 20 = 460, and in
    // landscape left at 320 - 20 = 300, with width and height changing places.
    struct Case {
      UIInterfaceOrientation orientation;
      CGRect frame;
    } cases[] = {
        {UIInterfaceOrientationPortrait, CGRectMake(0, 0, 320, 20)},
        {UIInterfaceOrientationPortraitUpsideDown, CGRectMake(0, 460, 320, 20)},
        {UIInterfaceOrientationLandscapeRight, CGRectMake(0, 0, 20, 480)},
        {UIInterfaceOrientationLandscapeLeft, CGRectMake(300, 0, 20, 480)},
    };
    for (const auto& c : cases) {
      app->setStatusBarOrientation(c.orientation);
      EXPECT_EQ(app->statusBarFrame(), c.frame) << c.orientation;
    }
    app->setStatusBarHidden(true);
    EXPECT_EQ(app->statusBarFrame(), CGRectZero);
  }
  // The next test's application shows the status bar in portrait.
  TestEnvironment next;
  auto app = UIApplication::sharedApplication();
  EXPECT_EQ(app->statusBarOrientation(), UIInterfaceOrientationPortrait);
  EXPECT_FALSE(app->isStatusBarHidden());
}

TEST(UIScrollViewScrolling, ARectangleIsScrolledIntoViewByTheLeastWithinTheContent) {
  TestEnvironment env;
  auto scroll = std::make_shared<UIScrollView>(CGRectMake(0, 0, 100, 100));
  scroll->setContentSize(CGSizeMake(100, 1000));
  // The rectangle ends at 500, so the offset becomes 500 - 100 = 400.
  scroll->scrollRectToVisibleAnimated(CGRectMake(0, 450, 10, 50), false);
  EXPECT_EQ(scroll->contentOffset(), CGPointMake(0, 400)) << "its bottom edge at the view's";
  scroll->scrollRectToVisibleAnimated(CGRectMake(0, 420, 10, 10), false);
  EXPECT_EQ(scroll->contentOffset(), CGPointMake(0, 400)) << "already in view";
  // The rectangle reaches to 1490, but the offset cannot pass 1000 - 100 = 900.
  scroll->scrollRectToVisibleAnimated(CGRectMake(0, 990, 10, 500), false);
  EXPECT_EQ(scroll->contentOffset(), CGPointMake(0, 900)) << "held within the content";
  scroll->scrollRectToVisibleAnimated(CGRectMake(0, 0, 1, 1), true);
  EXPECT_EQ(scroll->contentOffset(), CGPointZero);
  EXPECT_TRUE(scroll->delaysContentTouches());
}
