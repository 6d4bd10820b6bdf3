/*
 * Checks how a ZJNavigationBar places, sizes and colours itself, and that it leaves out the
 * drawing of the platform's bar. A bar gets its size from setBarSize or from the creation
 * parameter that is current while it is constructed, and setFrame then bends a requested frame to
 * that size. Tint and alpha go to a blur view behind the content, with an image view following the
 * alpha; without a blur view the bar's own background colour takes both. Each test opens with its
 * own TestEnvironment before it makes views.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/UIImage+X.h"
#include "interface/ZJNavigationBar.h"
#include "interface/ZJNavigationController.h"
#include "tests/interface/InterfaceTestSupport.h"

using interfacetest::describe;
using interfacetest::pixelAtPoint;

namespace {
// A width of 0 means the width is taken from the superview; the height is used as given.
std::shared_ptr<ZJNavigationBar> barOfSize(CGSize size) {
  auto bar = std::make_shared<ZJNavigationBar>();
  bar->setBarSize(size);
  return bar;
}

// A view whose frame is 320 × 480 on screen; turned a quarter, its own width is 480.
std::shared_ptr<UIView> superview320x480(bool quarterTurn) {
  if (!quarterTurn) return std::make_shared<UIView>(CGRectMake(0, 0, 320, 480));
  auto v = std::make_shared<UIView>();
  // Turned about its centre (160, 240), bounds of 480 by 320 cover 320 by 480 on screen, starting
  // at (0, 0).
  v->setBounds(CGRectMake(0, 0, 480, 320));
  v->setCenter(CGPointMake(160, 240));
  v->setTransform(CGAffineTransformMakeRotation(M_PI_2));
  return v;
}
}  // namespace

TEST(NavigationBar, SitsAtTheOriginWithItsFixedSize) {
  platform::testkit::TestEnvironment env;
  struct Row {
    const char* what;
    CGSize barSize;
    bool quarterTurn;
    CGRect requested;
    CGRect expected;
  } rows[] = {
      {"as wide as the superview", {0, 64}, false, CGRectMake(5, 30, 100, 10), CGRectMake(0, 0, 320, 64)},
      {"a wider request keeps its width", {0, 64}, false, CGRectMake(0, 0, 400, 44), CGRectMake(0, 0, 400, 64)},
      {"the superview's width after its turn", {0, 64}, true, CGRectMake(0, 0, 10, 10), CGRectMake(0, 0, 480, 64)},
      {"a fixed width", {200, 44}, false, CGRectMake(7, 7, 100, 100), CGRectMake(0, 0, 200, 44)},
  };
  for (const auto& row : rows) {
    auto parent = superview320x480(row.quarterTurn);
    auto bar = barOfSize(row.barSize);
    // The bar must be in its superview before the frame is set, because a width of 0 is worked out
    // from it: the superview's own width or the requested one, whichever is larger. So 320 against
    // 100 gives 320, and 320 against 400 gives 400.
    parent->addSubview(bar);
    bar->setFrame(row.requested);
    const CGRect f = bar->frame();
    EXPECT_NEAR(f.origin.x, row.expected.origin.x, 1e-6) << row.what;
    EXPECT_NEAR(f.origin.y, row.expected.origin.y, 1e-6) << row.what;
    EXPECT_NEAR(f.size.width, row.expected.size.width, 1e-6) << row.what;
    EXPECT_NEAR(f.size.height, row.expected.size.height, 1e-6) << row.what;
  }
  auto bar = barOfSize({0, 64});
  EXPECT_EQ(bar->checkBarSize(false), CGSizeMake(0, 64)) << "no superview: no width";
  // With no superview the requested width of 150 stands, while the height that fits is 64 from the
  // bar size and not the 44 asked for.
  bar->setFrame(CGRectMake(0, 0, 150, 44));
  EXPECT_EQ(bar->sizeThatFits(CGSizeMake(1, 1)), CGSizeMake(150, 64)) << "at least the bar's own width";
}

TEST(NavigationBar, MovingIntoASuperviewPlacesItAndItsBlurBehindEverything) {
  platform::testkit::TestEnvironment env;
  auto parent = superview320x480(false);
  auto bar = barOfSize({0, 44});
  bar->setFrame(CGRectMake(30, 30, 10, 10));
  // The frame set above had no superview to measure; entering one places the bar anew, so (30, 30,
  // 10, 10) becomes the full width at the origin.
  parent->addSubview(bar);
  EXPECT_EQ(bar->frame(), CGRectMake(0, 0, 320, 44));
  ASSERT_TRUE(bar->bkView());
  ASSERT_FALSE(bar->subviews().empty());
  EXPECT_EQ(bar->subviews().front(), bar->bkView());
  EXPECT_FALSE(bar->bkView()->isUserInteractionEnabled());
}

TEST(NavigationBar, TheBlurReachesUpUnderTheStatusBar) {
  platform::testkit::TestEnvironment env;
  auto app = UIApplication::sharedApplication();
  for (bool hidden : {true, false}) {
    app->setStatusBarHidden(hidden);
    auto parent = superview320x480(false);
    auto bar = barOfSize({0, 44});
    parent->addSubview(bar);
    bar->layoutIfNeeded();
    // A hidden status bar (zero frame) counts 20 points; a shown one its smaller side, 20.
    EXPECT_EQ(bar->bkView()->frame(), CGRectMake(0, -20, 320, 64)) << "hidden " << hidden;
    ASSERT_FALSE(bar->subviews().empty());
    EXPECT_EQ(bar->subviews().front(), bar->bkView());
  }
}

TEST(NavigationBar, KeepsItsTintAndAlphaInTheBlurView) {
  platform::testkit::TestEnvironment env;
  auto bar = barOfSize({0, 44});
  auto tint = UIColor::colorWithRedGreenBlueAlpha(0.2, 0.4, 0.6, 1);
  bar->setBarTintColor(tint);
  EXPECT_EQ(bar->barTintColor(), tint);
  EXPECT_EQ(bar->bkView()->blurTintColor(), tint);
  EXPECT_TRUE(bar->backgroundColor()->isEqual(UIColor::clearColor().get()));

  // The image view goes to the very back, behind the blur view.
  auto image = bar->bkImageView();
  ASSERT_TRUE(image);
  EXPECT_TRUE(image->isHidden()) << "made hidden";
  ASSERT_FALSE(bar->subviews().empty());
  EXPECT_EQ(bar->subviews().front(), image);
  struct Row {
    double set;
    double blurAlpha;
    double imageAlpha;
    bool imageHidden;
  } rows[] = {
      {0.5, 0.5, 0.5, false},
      {0, 0, 0, true},
      {-1, 0, 1, false},  // only the image view: shown at full alpha, the blur view untouched
      {1, 1, 1, false},
  };
  // The rows build on one another: the third expects a blur alpha of 0 only because the second set
  // it.
  for (const auto& row : rows) {
    bar->setBkAlpha(row.set);
    EXPECT_DOUBLE_EQ(bar->bkAlpha(), row.blurAlpha) << row.set;
    EXPECT_DOUBLE_EQ(image->alpha(), row.imageAlpha) << row.set;
    EXPECT_EQ(image->isHidden(), row.imageHidden) << row.set;
  }

  // Without a blur view the bar's own background colour carries both.
  bar->setBkView(nullptr);
  bar->setBackgroundColor(nullptr);
  EXPECT_EQ(bar->bkAlpha(), -1) << "no blur view and no colour";
  bar->setBkAlpha(0.25);
  EXPECT_NEAR(bar->bkAlpha(), 0.25, 1e-6) << "the clear colour at that alpha";
  bar->setBarTintColor(UIColor::colorWithRedGreenBlueAlpha(1, 0.5, 0, 1));
  bar->setBkAlpha(0.75);
  double r = 0, g = 0, b = 0, a = 0;
  bar->backgroundColor()->getRedGreenBlueAlpha(&r, &g, &b, &a);
  EXPECT_NEAR(r, 1, 1e-6);
  EXPECT_NEAR(g, 0.5, 1e-6);
  EXPECT_NEAR(a, 0.75, 1e-6);
  EXPECT_EQ(bar->barTintColor(), bar->backgroundColor());
}

TEST(NavigationBar, TakesItsSizeAndImageFromTheCreationParameter) {
  platform::testkit::TestEnvironment env;
  EXPECT_EQ(std::make_shared<ZJNavigationBar>()->barSize(), CGSizeZero) << "an empty slot";
  auto param = std::make_shared<ZJNavigationControllerCreateParam>();
  param->setBarSize(CGSizeMake(0, 64));
  auto image = UIImageX::imageWithColorAndSize(UIColor::redColor(), CGSizeMake(4, 4));
  param->setImgBK(image);
  // The slot is read while a bar is constructed, so it is filled just before and emptied straight
  // after, or bars made later would take this size and image too.
  ZJNavigationControllerCreateParam::setCurrent(param);
  auto bar = std::make_shared<ZJNavigationBar>();
  ZJNavigationControllerCreateParam::setCurrent(nullptr);
  EXPECT_EQ(bar->barSize(), CGSizeMake(0, 64));
  EXPECT_EQ(bar->bkImageView()->image(), image);
}

TEST(NavigationBar, DrawsNothingOfItsOwn) {
  platform::testkit::TestEnvironment env;
  auto& cls = ZJNavigationBar::staticClass();
  // Compares the methods registered on the two classes: on this bar drawRect: is the replacement
  // and the platform's version is kept under another name, while the platform class itself is
  // unchanged.
  EXPECT_EQ(cls.instanceMethod("drawRect:"), cls.instanceMethod("ZJNavigationBarDrawRect:"));
  EXPECT_EQ(cls.instanceMethod("ZJNavigationBarOrininalDrawRect:"), UINavigationBar::staticClass().instanceMethod("drawRect:"));
  EXPECT_NE(UINavigationBar::staticClass().instanceMethod("drawRect:"), cls.instanceMethod("drawRect:"))
      << "the platform's bar keeps its drawing";

  // The platform's bar paints its background in a snapshot; this bar does not.
  auto plain = std::make_shared<UINavigationBar>();
  plain->setFrame(CGRectMake(0, 0, 40, 44));
  auto own = barOfSize({40, 44});
  own->setBkView(nullptr);
  // Even a zero frame comes out as 40 by 44 from the bar size, so the pixel at (20, 20) lies
  // inside the bar.
  own->setFrame(CGRectZero);
  auto plainPixel = pixelAtPoint(*UIImageX::imageWithView(*plain), 20, 20);
  auto ownPixel = pixelAtPoint(*UIImageX::imageWithView(*own), 20, 20);
  EXPECT_GT(plainPixel.a, 200) << describe(plainPixel);
  EXPECT_EQ(ownPixel.a, 0) << describe(ownPixel);
}
