/*
 * Checks the layout factors that screens and views take from the main screen's size, and the bar
 * buttons a screen makes from a title, an attributed text or an image. The factor tests change the
 * size of the shared screen and then make or ask objects, so the order of those steps decides the
 * values. The button tests tap the custom button inside a bar item and look at what arrives: a
 * count in the screen's own hooks, a count in a target, or a popped screen.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "screenbase/JVViewController.h"
#include "screenbase/ZebqoView.h"
#include "tests/main/MainScreenTestSupport.h"

namespace {

class Tapped : public NSObject {
  VELNORIA_OBJECT(Tapped, NSObject)
 public:
  int hits = 0;
  void hit() { ++hits; }
  // Registering "hit" by name lets a button reach the method from the string given as its
  // selector.
  static void registerMethods(platform::MethodTable<Tapped>& t) { t.method("hit", &Tapped::hit); }
};

class HookScreen : public JVViewController {
  VELNORIA_OBJECT(HookScreen, JVViewController)
 public:
  int left = 0, right = 0;
  void leftNavigationItemClicked() override { ++left; }
  void rightNavigationItemClicked() override { ++right; }
};

// Gives null both for no item and for an item whose custom view is not a button, so one ASSERT
// covers both.
std::shared_ptr<UIButton> itemButton(const std::shared_ptr<UIBarButtonItem>& item) {
  return item ? std::dynamic_pointer_cast<UIButton>(item->customView()) : nullptr;
}

struct BaseScreen : maintest::ScreenFixture {};

}  // namespace

TEST_F(BaseScreen, LayoutFactorsFollowTheScreenSize) {
  struct Case {
    CGFloat w, h;
    float fw, fh;
  };
  // The cases stand on both sides of the limits: width 320 gives 0.85 and 321 gives 1; height 566
  // gives 0.72, 568 gives 0.85, 666 still gives 0.85 and 667 gives 1.
  for (const Case& c : {Case{320, 480, 0.85f, 0.72f}, Case{320, 568, 0.85f, 0.85f}, Case{375, 667, 1, 1},
                        Case{414, 736, 1, 1}, Case{375, 566, 1, 0.72f}, Case{321, 666, 1, 0.85f}}) {
    UIScreen::mainScreen()->setSize(CGSizeMake(c.w, c.h));
    JVViewController screen;
    ZebqoView view;
    EXPECT_EQ(screen.fitWidthRatio(), c.fw) << c.w << "x" << c.h;
    EXPECT_EQ(screen.fitHeightRatio(), c.fh) << c.w << "x" << c.h;
    EXPECT_EQ(view.fitWidthRatio(), c.fw) << c.w << "x" << c.h;
    EXPECT_EQ(view.fitHeightRatio(), c.fh) << c.w << "x" << c.h;
  }
}

TEST_F(BaseScreen, AScreenComputesItsFactorsOnTheFirstAskAViewWhenMade) {
  JVViewController screen;
  ZebqoView view;
  // Both objects exist before this change: the view already has its factors, while the screen has
  // not been asked yet and so takes 0.72.
  UIScreen::mainScreen()->setSize(CGSizeMake(320, 480));
  EXPECT_EQ(screen.fitHeightRatio(), 0.72f) << "computed at the first call, for the screen of that moment";
  UIScreen::mainScreen()->setSize(CGSizeMake(375, 667));
  EXPECT_EQ(screen.fitHeightRatio(), 0.72f) << "then kept";
  EXPECT_EQ(view.fitHeightRatio(), 1.0f) << "a view has them from its making";
  view.setFitHeightRatio(0.5f);
  EXPECT_EQ(view.fitHeightRatio(), 0.5f);
}

TEST_F(BaseScreen, TextButtonsSendTheirTapsWhereTheirArgumentsSay) {
  auto screen = std::make_shared<HookScreen>();
  auto target = std::make_shared<Tapped>();
  showInWindow(screen);

  // Neither target nor action: the screen's own hook.
  screen->addRightNavigationItemWithTitleTargetSelector("注册", nullptr, "");
  auto right = itemButton(screen->navigationItem()->rightBarButtonItem());
  ASSERT_TRUE(right);
  EXPECT_EQ(right->buttonType(), UIButtonTypeSystem);
  const CGSize measured = NSStringDrawing::boundingRectWithSizeOptionsAttributes(
                              "注册", CGSizeMake(200, 200), NSStringDrawingUsesLineFragmentOrigin,
                              JVViewController::navigationTitleAttributes())
                              .size;
  // The extra 20 in width makes room for the title's left inset of 20, so the text keeps its
  // measured width.
  EXPECT_EQ(right->frame().size.width, measured.width + 20);
  EXPECT_EQ(right->frame().size.height, measured.height);
  EXPECT_EQ(right->titleEdgeInsets().left, 20);
  EXPECT_EQ(right->titleLabel()->font()->pointSize(), 16);
  right->simulateTap();
  EXPECT_EQ(screen->right, 1);

  // A target without an action: nothing.
  screen->addLeftNavigationItemWithTitleTargetSelector("关闭", target, "");
  auto left = itemButton(screen->navigationItem()->leftBarButtonItem());
  ASSERT_TRUE(left);
  EXPECT_EQ(left->buttonType(), UIButtonTypeCustom);
  EXPECT_EQ(left->titleEdgeInsets().right, 20);
  left->simulateTap();
  // A given target rules out the screen's own hook, even when the action is empty.
  EXPECT_EQ(screen->left, 0);
  EXPECT_EQ(target->hits, 0);

  // Target and action.
  screen->addLeftNavigationItemWithAttributeTextTargetSelector(NSAttributedString::make("关闭"), target, "hit");
  itemButton(screen->navigationItem()->leftBarButtonItem())->simulateTap();
  EXPECT_EQ(target->hits, 1);
  screen->addRightNavigationItemWithImageTargetSelector("some_icon", target, "hit");
  itemButton(screen->navigationItem()->rightBarButtonItem())->simulateTap();
  EXPECT_EQ(target->hits, 2);
}

TEST_F(BaseScreen, TheBackButtonPopsTheScreen) {
  auto first = std::make_shared<JVViewController>();
  auto second = std::make_shared<JVViewController>();
  showInWindow(first);
  nav->pushViewControllerAnimated(second, false);
  settle();
  // The button is added once the screen lies above another one, so that the tap has a screen to go
  // back to.
  second->addNavigationBackButton();
  auto back = itemButton(second->navigationItem()->leftBarButtonItem());
  ASSERT_TRUE(back);
  ASSERT_TRUE(back->imageForState(UIControlStateNormal));
  EXPECT_EQ(back->imageForState(UIControlStateNormal)->name(), "navigaion_back_normal");
  back->simulateTap();
  settle();
  EXPECT_EQ(nav->topViewController(), first);
}
