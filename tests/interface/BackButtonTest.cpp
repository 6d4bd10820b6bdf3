/*
 * Exercises the back button that a navigation controller gives its pushed screens: where the
 * button and its title come from, how snapshots of it slide, and who decides whether a tap pops.
 * Most tests install a factory on the controller's default extra item, push one or more screens
 * and then read the button back from the screen's left bar item. The factory, the title switch and
 * the delegate belong to the controller, so they are set before the push or tap that depends on
 * them. Animated cases move a simulated clock forward and read the values shown at that moment.
 */
#include <gtest/gtest.h>

#include "foundation/UIBarButtonItem+X.h"
#include "tests/interface/NavigationTestSupport.h"

using interfacetest::pixelAtPoint;
using navtest::Log;
using navtest::NavigationFixture;
using UIViewControllerZJNavigationController::extraNavigationItem;

namespace {
// A factory of 60 × 30 buttons with its own title and a background of the colour.
ZJExtraNavigationItem::BackButtonProc factory(const std::string& title, std::shared_ptr<UIColor> colour) {
  // Title and colour are captured by value, so the returned function stays valid after this call.
  // Each run of it makes a new button, so two screens served by one factory never share a view.
  return [title, colour] {
    auto button = std::make_shared<UIButton>(CGRectMake(0, 0, 60, 30));
    button->setTitleForState(title, UIControlStateNormal);
    button->setBackgroundColor(colour);
    return button;
  };
}

// Null when the screen has no left item. Tests that expect a button therefore assert on the result
// before using it.
std::shared_ptr<UIButton> backButtonOf(UIViewController& vc) {
  auto left = vc.navigationItem()->leftBarButtonItem();
  return left ? UIBarButtonItemX::customViewButton(*left) : nullptr;
}

// The image views on the bar (the back buttons' snapshots while they slide).
std::vector<std::shared_ptr<UIImageView>> snapshotsOn(UIView& bar) {
  // Keeps the order of the bar's subviews. The slide test relies on this when it takes index 0 as
  // the snapshot that was added first.
  std::vector<std::shared_ptr<UIImageView>> out;
  for (const auto& v : bar.subviews())
    if (auto image = std::dynamic_pointer_cast<UIImageView>(v); image && image->image()) out.push_back(image);
  return out;
}

// Reads the presentation value, meaning the opacity at the current moment of a running animation.
// The model value could already hold the end state and would say nothing about the way there.
double shownAlpha(const UIView& v) { return v.layer()->presentationDoubleForKeyPath("opacity"); }
}  // namespace

TEST_F(NavigationFixture, BackButtonsComeFromTheScreensFactoryElseTheDefaultOne) {
  // The screen's own factory wins, then the default one, and with neither there is no left item.
  // The second and third rows differ only in the screen's factory, which changes the title from
  // "default" to "own".
  struct Row {
    const char* what;
    bool defaultFactory;
    bool screenFactory;
    const char* expectedTitle;  // null: no back button
  } rows[] = {
      {"no factory at all", false, false, nullptr},
      {"the default's", true, false, "default"},
      {"the screen's before the default's", true, true, "own"},
      {"the screen's alone", false, true, "own"},
  };
  for (const auto& row : rows) {
    // The controller is shared by all rows, so a row without a default factory has to clear the
    // one an earlier row set. Otherwise the last row would not show that the screen's factory
    // works alone.
    nav->defaultExtraItem()->setBackBtnCreateProc(row.defaultFactory ? factory("default", nullptr) : nullptr);
    auto s = screen(row.what);
    // Has to come before the push, because the screen already carries its button when the push
    // returns.
    if (row.screenFactory) nav->extraItemForViewController(s)->setBackBtnCreateProc(factory("own", nullptr));
    nav->pushViewControllerAnimated(s, false);
    settle();
    auto button = backButtonOf(*s);
    if (!row.expectedTitle) {
      EXPECT_FALSE(s->navigationItem()->leftBarButtonItem()) << row.what;
      continue;
    }
    ASSERT_TRUE(button) << row.what;
    EXPECT_EQ(button->tag(), ZJNavigationController::kBackButtonTag) << row.what;
    EXPECT_EQ(button->currentTitle(), row.expectedTitle) << row.what;
    // The back item is the navigation item below the top one. It is expected to hold the very same
    // button object, not an equal copy.
    auto back = nav->navigationBar()->backItem()->backBarButtonItem();
    ASSERT_TRUE(back) << row.what;
    EXPECT_EQ(back->customView(), button) << row.what << ": the bar's back item carries it too";
  }
  // The root never gets one: the stack held one screen.
  EXPECT_FALSE(root->navigationItem()->leftBarButtonItem());
  // A tap pops.
  auto top = nav->topViewController();
  // The rows push without popping, so the top is the last row's screen, which has a button from
  // its own factory. The screens below it give the tap somewhere to go.
  ASSERT_TRUE(top);
  ASSERT_TRUE(backButtonOf(*top)->simulateTap());
  settle();
  EXPECT_NE(nav->topViewController(), top);
}

TEST_F(NavigationFixture, TheAutoTitleIsThePreviousScreensTitleOrReturn) {
  nav->defaultExtraItem()->setBackBtnCreateProc(factory("factory", nullptr));
  root->setTitle("");
  // While this is on, the factory's own title is overridden. C is pushed over B and so shows "B";
  // after the switch goes off, D keeps "factory".
  nav->setEnableBackButtonAutoTitle(true);
  auto b = pushed("B");
  EXPECT_EQ(backButtonOf(*b)->currentTitle(), "返回") << "the previous title is empty";
  auto c = pushed("C");
  EXPECT_EQ(backButtonOf(*c)->currentTitle(), "B");
  nav->setEnableBackButtonAutoTitle(false);
  auto d = pushed("D");
  EXPECT_EQ(backButtonOf(*d)->currentTitle(), "factory");
}

TEST_F(NavigationFixture, AScreensOwnLeftItemStaysAndOnlyABackButtonAmongThemTakesTheTitle) {
  nav->defaultExtraItem()->setBackBtnCreateProc(factory("factory", nullptr));
  nav->setEnableBackButtonAutoTitle(true);
  auto plain = std::make_shared<UIButton>(CGRectMake(0, 0, 40, 30));
  plain->setTitleForState("Close", UIControlStateNormal);
  auto b = screen("B");
  auto own = UIBarButtonItem::initWithCustomView(plain);
  // Set before the push, so the controller finds a left item already there and must leave it alone
  // although a default factory exists. The comparison below is by identity.
  b->navigationItem()->setLeftBarButtonItem(own);
  nav->pushViewControllerAnimated(b, false);
  EXPECT_EQ(b->navigationItem()->leftBarButtonItem(), own);
  EXPECT_EQ(plain->currentTitle(), "Close");
  auto tagged = std::make_shared<UIButton>(CGRectMake(0, 0, 40, 30));
  // The tag marks this button as a back button. With automatic titles on it receives the previous
  // title, "B", while the untagged button above kept "Close".
  tagged->setTag(ZJNavigationController::kBackButtonTag);
  auto c = screen("C");
  c->navigationItem()->setLeftBarButtonItem(UIBarButtonItem::initWithCustomView(tagged));
  nav->pushViewControllerAnimated(c, false);
  EXPECT_EQ(tagged->currentTitle(), "B");
  // Asks for the actions registered with the navigation controller as target. Taking the title
  // does not also make the controller handle this button's taps.
  EXPECT_TRUE(tagged->actionsForTargetForControlEvent(nav, UIControlEventTouchUpInside).empty())
      << "a screen's own button is not wired";
}

TEST_F(NavigationFixture, AnAnimatedPushSlidesTheButtonsByAThirdOfTheWidth) {
  nav->defaultExtraItem()->setBackBtnCreateProc(factory("back", UIColor::redColor()));
  auto bar = nav->navigationBar();
  auto b = pushed("B");
  auto oldButton = backButtonOf(*b);
  ASSERT_TRUE(oldButton);
  const CGRect oldFrame = oldButton->frame();
  auto c = screen("C");
  // The clock is not advanced after this call, so the checks that follow see the slide at its very
  // start.
  nav->pushViewControllerAnimated(c, true);
  auto button = backButtonOf(*c);
  ASSERT_TRUE(button);
  const CGRect frame = button->frame();
  EXPECT_TRUE(button->isHidden()) << "the snapshots stand in while they slide";
  EXPECT_TRUE(oldButton->isHidden());
  auto snapshots = snapshotsOn(*bar);
  ASSERT_EQ(snapshots.size(), 2u);
  auto incoming = snapshots[0];  // added first
  auto outgoing = snapshots[1];
  // The slide covers a third of the 320-point bar, about 106.67 points. The new button comes in
  // from the right by that distance and the old one leaves to the left.
  const double third = 320.0 / 3;
  struct Moment {
    double at;
    double incomingX, incomingAlpha, outgoingX, outgoingAlpha;
  };
  // The curve is symmetric, so half the time gives about half the way. At 0.15 s each snapshot has
  // moved about 53.3 points and both alphas are near 0.5.
  auto ease = CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseInEaseOut)->valueAt(0.5);
  const Moment moments[] = {
      {0, frame.origin.x + third, 0, oldFrame.origin.x, 1},
      {0.15, frame.origin.x + third * (1 - ease), ease, oldFrame.origin.x - third * ease, 1 - ease},
  };
  double now = 0;
  for (const auto& m : moments) {
    // The moments are absolute times but the clock moves by steps, so only the difference from the
    // last moment is added.
    env.fastForwardBy(m.at - now);
    now = m.at;
    EXPECT_NEAR(navtest::shownX(*incoming), m.incomingX, 1e-3) << "at " << m.at;
    EXPECT_NEAR(shownAlpha(*incoming), m.incomingAlpha, 1e-3) << "at " << m.at;
    EXPECT_NEAR(navtest::shownX(*outgoing), m.outgoingX, 1e-3) << "at " << m.at;
    EXPECT_NEAR(shownAlpha(*outgoing), m.outgoingAlpha, 1e-3) << "at " << m.at;
  }
  // Completes the 0.3 s. The extra microsecond carries the clock past the end even if the sum of
  // the steps is rounded down.
  env.fastForwardBy(0.15 + 1e-6);
  EXPECT_FALSE(incoming->superview()) << "at 0.3 s the snapshots go";
  EXPECT_FALSE(outgoing->superview());
  EXPECT_FALSE(button->isHidden());
  EXPECT_FALSE(oldButton->isHidden());
  EXPECT_EQ(button->frame(), frame);
}

TEST_F(NavigationFixture, WithoutAnimationTheButtonsChangeWithoutSnapshots) {
  nav->defaultExtraItem()->setBackBtnCreateProc(factory("back", nullptr));
  auto bar = nav->navigationBar();
  auto b = pushed("B", false);
  auto c = screen("C");
  // Nothing settles between this push and the check, so snapshots made even for a short while
  // would be noticed.
  nav->pushViewControllerAnimated(c, false);
  EXPECT_TRUE(snapshotsOn(*bar).empty());
  EXPECT_FALSE(backButtonOf(*c)->isHidden());
  nav->popViewControllerAnimated(false);
  EXPECT_TRUE(snapshotsOn(*bar).empty());
  EXPECT_FALSE(backButtonOf(*b)->isHidden());
}

TEST_F(NavigationFixture, BothPopSnapshotsShowTheLastImageTakenDuringAPush) {
  // B's button is red, C's blue: the pop from C shows C's snapshot for both, the stored one.
  nav->defaultExtraItem()->setBackBtnCreateProc(factory("", UIColor::redColor()));
  auto bar = nav->navigationBar();
  auto b = pushed("B");
  auto c = screen("C");
  // A factory on the screen itself takes precedence over the default red one, which makes the two
  // buttons tell apart by colour.
  nav->extraItemForViewController(c)->setBackBtnCreateProc(factory("", UIColor::blueColor()));
  nav->pushViewControllerAnimated(c, true);
  settle();
  auto stored = nav->customBackButtonImage();
  ASSERT_TRUE(stored);
  // The point is the centre of the 60 × 30 button, where its blue background is expected within a
  // tolerance of 2 for each channel.
  EXPECT_TRUE(interfacetest::near(pixelAtPoint(*stored, 30, 15), 0, 0, 255, 2)) << interfacetest::describe(pixelAtPoint(*stored, 30, 15));
  nav->popViewControllerAnimated(true);
  auto snapshots = snapshotsOn(*bar);
  ASSERT_EQ(snapshots.size(), 2u);
  for (const auto& snapshot : snapshots) {
    // Both snapshots share the stored image object itself, so no new picture of B's red button is
    // taken for the pop.
    EXPECT_EQ(snapshot->image(), stored);
    EXPECT_TRUE(interfacetest::near(pixelAtPoint(*snapshot->image(), 30, 15), 0, 0, 255, 2));
  }
  EXPECT_TRUE(backButtonOf(*b)->isHidden()) << "B's own (red) button hides under the stored image";
  settle();
  EXPECT_TRUE(snapshotsOn(*bar).empty());
  EXPECT_FALSE(backButtonOf(*b)->isHidden());
  EXPECT_EQ(nav->topViewController(), b);
}

TEST_F(NavigationFixture, ABackTapPopsUnlessTheTopScreenSaysNo) {
  nav->defaultExtraItem()->setBackBtnCreateProc(factory("back", nullptr));
  // A YES from the delegate settles it. After a NO, or with a delegate that does not answer, the
  // screen is asked, and a screen that does not answer lets the pop happen. So a delegate's NO
  // alone blocks nothing: the third row still pops.
  struct Row {
    const char* what;
    bool delegateAnswers;
    bool delegatePops;
    int screen;  // 0: does not answer, 1: says YES, 2: says NO
    bool pops;
  } rows[] = {
      {"nobody answers", false, false, 0, true},
      {"the delegate says YES over the screen's NO", true, true, 2, true},
      {"the delegate's NO, the screen does not answer", true, false, 0, true},
      {"the delegate's NO, the screen's YES", true, false, 1, true},
      {"the delegate's NO, the screen's NO", true, false, 2, false},
      {"no delegate, the screen's NO", false, false, 2, false},
  };
  for (const auto& row : rows) {
    // Declared outside the branches so that the delegate stays alive through the tap, however the
    // controller holds it.
    std::shared_ptr<navtest::Delegate> delegate;
    if (row.delegateAnswers) {
      auto answering = std::make_shared<navtest::AnsweringDelegate>(&log);
      answering->backPops = row.delegatePops;
      delegate = answering;
    } else {
      delegate = std::make_shared<navtest::Delegate>(&log);
    }
    nav->setDelegate(delegate);
    // The last argument is the screen's answer: 1 gives true and 2 gives false. For 0 a plain
    // screen is used that has no say.
    std::shared_ptr<navtest::Screen> s = row.screen == 0 ? screen(row.what)
                                                          : std::make_shared<navtest::DecidingScreen>(row.what, &log, row.screen == 1);
    nav->pushViewControllerAnimated(s, false);
    settle();
    ASSERT_TRUE(backButtonOf(*s)->simulateTap()) << row.what;
    settle();
    EXPECT_EQ(nav->topViewController() != s, row.pops) << row.what;
    // A refused tap leaves the screen on the stack, so it is popped by a direct call before the
    // next row pushes its own.
    if (nav->topViewController() == s) nav->popViewControllerAnimated(false);
    settle();
  }
}
