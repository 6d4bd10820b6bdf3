/*
 * Checks how a navigation controller turns the settings records of its screens into the look of
 * the bar and the title label, and into whether an edge swipe works. Most cases write values to a
 * screen's own record or to the default record, then push, pop or apply, and read the outcome back
 * from the bar. Values set before a push are picked up by the push; values changed on the screen
 * already on top need an explicit apply call. settle() moves the test clock on two seconds so that
 * the next step starts from rest, while checks on a running animation read the layer's
 * presentation value before it.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "interface/UINavigationController+ZJNavigationController.h"
#include "tests/interface/NavigationTestSupport.h"

using navtest::NavigationFixture;
using UIViewControllerZJNavigationController::extraNavigationItem;

namespace {
// Colours made here are compared by value with NSObjectEqual, since two calls with the same
// numbers need not give the same object.
std::shared_ptr<UIColor> rgb(double r, double g, double b) { return UIColor::colorWithRedGreenBlueAlpha(r, g, b, 1); }

// Only the lowest sublayer counts: a white layer further up, or one that belongs to a subview,
// gives false.
bool hasWhiteLayer(const ZJNavigationBar& bar) {
  // A plain layer (no view's) at the bottom of the blur view's layer.
  const auto& sublayers = bar.bkView()->layer()->sublayers();
  // The emptiness test has to come first, because front() must not be called on an empty list.
  return !sublayers.empty() && !sublayers.front()->delegateView() &&
         NSObjectEqual(sublayers.front()->backgroundColor(), UIColor::whiteColor());
}
}  // namespace

// The default record says "not translucent", yet the first row expects true: tint and alpha fall
// back to the default when unset, translucency does not.
TEST_F(NavigationFixture, UnsetValuesFallBackToTheDefaultRecordButTranslucencyIsTheScreensOwn) {
  auto bar = UINavigationControllerZJNavigationController::zjNavigationBar(*nav);
  auto defaults = nav->defaultExtraItem();
  defaults->setBarTintColor(rgb(1, 0, 0));
  defaults->setBarBackgroundAlpha(0.5);
  defaults->setBarIsTranslucent(false);
  // A null tint and an alpha of -1 mean "unset". Translucency has no unset value, so the row needs
  // no expected field for it.
  struct Row {
    const char* what;
    std::shared_ptr<UIColor> tint;
    double alpha;
    bool translucent;
    std::shared_ptr<UIColor> expectedTint;
    double expectedAlpha;
  } rows[] = {
      {"nothing set", nullptr, -1, true, rgb(1, 0, 0), 0.5},
      {"its own tint", rgb(0, 0, 1), -1, true, rgb(0, 0, 1), 0.5},
      {"its own alpha, not translucent", nullptr, 0.8, false, rgb(1, 0, 0), 0.8},
      {"alpha 0 is a value", rgb(0, 1, 0), 0, true, rgb(0, 1, 0), 0},
  };
  // The screens pile up on one stack, so each row starts from the look of the row before and a
  // leftover value would show. The third row, for instance, must turn the second's blue back into
  // the default's red.
  for (const auto& row : rows) {
    auto s = screen(row.what);
    auto record = nav->extraItemForViewController(s);
    record->setBarTintColor(row.tint);
    record->setBarBackgroundAlpha(row.alpha);
    record->setBarIsTranslucent(row.translucent);
    nav->pushViewControllerAnimated(s, true);
    settle();
    EXPECT_TRUE(NSObjectEqual(bar->barTintColor(), row.expectedTint)) << row.what;
    EXPECT_FLOAT_EQ(static_cast<float>(bar->bkAlpha()), static_cast<float>(row.expectedAlpha)) << row.what;
    EXPECT_EQ(bar->isTranslucent(), row.translucent) << row.what << ": never the default's";
  }
  // Popping back applies the uncovered screen's settings.
  nav->popViewControllerAnimated(true);
  // The fourth row's screen is gone and the third's is on top again. Its tint is unset, so red
  // comes from the default, while 0.8 and false are its own. The screen that left had green, 0 and
  // true, so all three values have to change.
  settle();
  EXPECT_TRUE(NSObjectEqual(bar->barTintColor(), rgb(1, 0, 0)));
  EXPECT_FLOAT_EQ(static_cast<float>(bar->bkAlpha()), 0.8f);
  EXPECT_FALSE(bar->isTranslucent());
}

// Nothing is applied here: the fixture's SetUp has already shown the controller in its window, so
// the view is loaded and the default record filled in before the first line runs.
TEST_F(NavigationFixture, TheDefaultRecordTakesTheBarsLookWhenTheViewLoads) {
  auto defaults = nav->defaultExtraItem();
  auto bar = UINavigationControllerZJNavigationController::zjNavigationBar(*nav);
  EXPECT_TRUE(NSObjectEqual(defaults->barTintColor(), bar->barTintColor()));
  EXPECT_EQ(defaults->barBackgroundAlpha(), bar->bkAlpha());
  // An assertion that stops the case, because the next line dereferences the settings.
  ASSERT_TRUE(defaults->titleSettings());
  EXPECT_EQ(defaults->titleSettings()->titleLineBreakMode(), NSLineBreakByTruncatingMiddle);
}

// The flag sits on B's record and affects the push that brings B in, even though that push asks
// for animation. Popping back to B later still animates, which the second half shows with the
// alpha going from 0.9 to 0.4.
TEST_F(NavigationFixture, WithoutPushAnimationAPushAppliesAtOnceAndAPopStillAnimates) {
  auto bar = UINavigationControllerZJNavigationController::zjNavigationBar(*nav);
  auto b = screen("B");
  auto record = nav->extraItemForViewController(b);
  record->setBNoPushAnimation(true);
  record->setBarBackgroundAlpha(0.4);
  nav->pushViewControllerAnimated(b, true);
  // The clock has not moved since the push, so a running animation would still show the old alpha
  // here.
  EXPECT_FLOAT_EQ(static_cast<float>(bar->bkView()->layer()->presentationDoubleForKeyPath("opacity")), 0.4f)
      << "the screen shows the new alpha at once";
  settle();
  auto c = pushed("C");
  // C is already on top when its alpha changes, so the push cannot have seen the value; the apply
  // call on the next line brings it to the bar.
  nav->extraItemForViewController(c)->setBarBackgroundAlpha(0.9);
  nav->applyExtraItemSettings();
  settle();
  nav->popViewControllerAnimated(true);
  EXPECT_FLOAT_EQ(static_cast<float>(bar->bkView()->layer()->presentationDoubleForKeyPath("opacity")), 0.9f)
      << "a pop back to it animates from the old alpha";
  // Just past the 0.3 s that a transition lasts on a phone, so the animation has reached its end
  // value.
  env.fastForwardBy(0.31);
  EXPECT_FLOAT_EQ(static_cast<float>(bar->bkView()->layer()->presentationDoubleForKeyPath("opacity")), 0.4f);
}

TEST_F(NavigationFixture, ABlurComingBackFromNothingShowsWhiteUntilTheAnimationEnds) {
  auto bar = UINavigationControllerZJNavigationController::zjNavigationBar(*nav);
  // The root has no alpha of its own, so it takes the default's 0 and the blur starts out
  // invisible.
  nav->defaultExtraItem()->setBarBackgroundAlpha(0);
  nav->applyExtraItemSettings();
  settle();
  // The white layer is expected only when the alpha rises from 0, so the case stops if that start
  // was not reached.
  ASSERT_EQ(bar->bkAlpha(), 0);
  auto b = screen("B");
  nav->extraItemForViewController(b)->setBarBackgroundAlpha(0.8);
  nav->pushViewControllerAnimated(b, true);
  ASSERT_TRUE(hasWhiteLayer(*bar));
  EXPECT_EQ(bar->bkView()->layer()->sublayers().front()->frame(), bar->bkView()->bounds());
  // 0.29 s is just inside the 0.3 s transition; the further 0.02 s makes 0.31 s and passes its
  // end, which is when the layer must go.
  env.fastForwardBy(0.29);
  EXPECT_TRUE(hasWhiteLayer(*bar));
  env.fastForwardBy(0.02);
  EXPECT_FALSE(hasWhiteLayer(*bar));
  EXPECT_FLOAT_EQ(static_cast<float>(bar->bkAlpha()), 0.8f);
  // From one alpha to another there is none.
  auto c = screen("C");
  // From 0.8 to 0.3 the blur is visible throughout, so no white layer is put in, not even at the
  // start of the push.
  nav->extraItemForViewController(c)->setBarBackgroundAlpha(0.3);
  nav->pushViewControllerAnimated(c, true);
  EXPECT_FALSE(hasWhiteLayer(*bar));
}

TEST_F(NavigationFixture, TitleAttributesCarryOnlyTheValuesSet) {
  auto bar = nav->navigationBar();
  auto font = UIFont::systemFontOfSize(21);
  auto onlyFont = std::make_shared<ZJNavigationTitleSettings>();
  onlyFont->setTitleFont(font);
  nav->updateTitleSettingsForController(onlyFont, root);
  // Unset values are left out of the dictionary: one value set gives one entry.
  ASSERT_EQ(bar->titleTextAttributes().size(), 1u);
  EXPECT_EQ(bar->titleTextAttributes().at(UITextAttributeFont), font);
  // Settings without values leave the bar's attributes as they were.
  nav->updateTitleSettingsForController(std::make_shared<ZJNavigationTitleSettings>(), root);
  EXPECT_EQ(bar->titleTextAttributes().size(), 1u);
  auto all = std::make_shared<ZJNavigationTitleSettings>();
  all->setTitleColor(rgb(0, 0, 1));
  all->setTitleShadowColor(rgb(0.5, 0.5, 0.5));
  all->setTitleShadowOffset(NSValue::valueWithCGSize(CGSizeMake(1, 1)));
  nav->updateTitleSettingsForController(all, root);
  // Three entries, not four: the font set earlier is not merged in, so settings that hold a value
  // replace the whole dictionary.
  EXPECT_EQ(bar->titleTextAttributes().size(), 3u);
  EXPECT_TRUE(NSObjectEqual(bar->titleTextAttributes().at(UITextAttributeTextColor), rgb(0, 0, 1)));
  EXPECT_TRUE(bar->titleTextAttributes().count(UITextAttributeTextShadowOffset));
}

TEST_F(NavigationFixture, TheTitleLabelTakesTheSettingsAndGrowsByTwiceTheShadowOffset) {
  auto label = nav->titleLabelOfViewController(root);
  ASSERT_TRUE(label);
  auto settings = std::make_shared<ZJNavigationTitleSettings>();
  auto font = UIFont::boldSystemFontOfSize(18);
  settings->setTitleFont(font);
  settings->setTitleColor(rgb(0, 0.5, 0));
  settings->setTitleShadowColor(rgb(0, 0, 0));
  settings->setTitleShadowOffset(NSValue::valueWithCGSize(CGSizeMake(1, -2)));
  settings->setTitleLineBreakMode(NSLineBreakByClipping);
  // Copied before the update, as the label is resized by it and the origin is compared afterwards.
  const CGPoint origin = label->frame().origin;
  nav->updateTitleSettingsForController(settings, root);
  EXPECT_EQ(label->font(), font);
  EXPECT_TRUE(NSObjectEqual(label->textColor(), rgb(0, 0.5, 0)));
  EXPECT_EQ(label->shadowOffset(), CGSizeMake(1, -2));
  EXPECT_EQ(label->lineBreakMode(), NSLineBreakByClipping);
  // The fixture's root screen is titled "root", so this is the bare size of the label's text in
  // the new font.
  const CGSize text = NSStringDrawing::sizeWithFont("root", font);
  // The growth uses the size of the offset, not its sign: for (1, -2) the width gains 2 × 1 = 2
  // and the height 2 × 2 = 4.
  EXPECT_NEAR(label->frame().size.width, text.width + 2, 1e-4);
  EXPECT_NEAR(label->frame().size.height, text.height + 4, 1e-4);
  EXPECT_EQ(label->frame().origin, origin) << "the origin stays";
  // Unset values leave the label's as they are; the mode is always taken.
  nav->updateTitleSettingsForController(std::make_shared<ZJNavigationTitleSettings>(), root);
  EXPECT_EQ(label->font(), font);
  // Fresh settings carry truncating-middle as their mode, so it replaces the clipping set above
  // although nothing was set explicitly.
  EXPECT_EQ(label->lineBreakMode(), NSLineBreakByTruncatingMiddle);
  // A screen whose title view is not the controller's label: only the bar takes them.
  auto plainTitle = std::make_shared<UILabel>();
  auto b = screen("B");
  // The replacement is a UILabel too, so being a label is not enough for
  // titleLabelOfViewController to return it.
  b->navigationItem()->setTitleView(plainTitle);
  EXPECT_FALSE(nav->titleLabelOfViewController(b));
}

TEST_F(NavigationFixture, TheTitleLabelFollowsItsItemsTitle) {
  auto b = pushed("B");
  auto label = nav->titleLabelOfViewController(b);
  ASSERT_TRUE(label);
  EXPECT_EQ(label->text(), "B");
  EXPECT_TRUE(label->isObservingItem()) << "on the bar it observes its item";
  const double before = label->frame().size.width;
  b->setTitle("A much longer title");
  EXPECT_EQ(label->text(), "A much longer title");
  EXPECT_GT(label->frame().size.width, before) << "and sizes itself to fit";
  // Off the bar it lets go of its item.
  nav->popViewControllerAnimated(false);
  // The screen and its label outlive the pop because this case still holds both, so the checks
  // below see a live label that no longer listens.
  settle();
  EXPECT_FALSE(label->isObservingItem());
  b->setTitle("changed while off the bar");
  EXPECT_EQ(label->text(), "A much longer title");
}

TEST_F(NavigationFixture, RecordsCopyTheDefaultTitleSettingsRefreshedOnesHaveNone) {
  auto font = UIFont::systemFontOfSize(15);
  // Set before B's record is made, because the record copies the default's title settings at that
  // moment.
  nav->defaultExtraItem()->titleSettings()->setTitleFont(font);
  nav->defaultExtraItem()->titleSettings()->setTitleColor(rgb(1, 0, 0));
  auto b = screen("B");
  auto made = nav->extraItemForViewController(b);
  ASSERT_TRUE(made->titleSettings());
  EXPECT_NE(made->titleSettings(), nav->defaultExtraItem()->titleSettings());
  // Making a record shares the font object but copies the colour, so the font is compared by
  // pointer and the colour by value. Copying the settings with initWith... below duplicates the
  // font as well.
  EXPECT_EQ(made->titleSettings()->titleFont(), font) << "the font is shared";
  EXPECT_NE(made->titleSettings()->titleColor(), nav->defaultExtraItem()->titleSettings()->titleColor());
  EXPECT_TRUE(NSObjectEqual(made->titleSettings()->titleColor(), rgb(1, 0, 0))) << "the colour is a copy";
  EXPECT_EQ(nav->extraItemForViewController(b), made) << "asked again: the same record";
  auto copy = ZJNavigationTitleSettings::initWithZJNavigationTitleSettings(*nav->defaultExtraItem()->titleSettings());
  EXPECT_NE(copy->titleFont(), font);
  EXPECT_TRUE(NSObjectEqual(copy->titleFont(), font)) << "initWith... copies the font too";
  // The top screen's settings apply whichever screen asks.
  auto c = pushed("C");
  std::vector<std::shared_ptr<UIViewController>> applied;
  nav->setExtraItemSettingsAppliedProc(
      [&](const std::shared_ptr<UIViewController>& vc, const std::shared_ptr<UINavigationBar>&) { applied.push_back(vc); });
  // Asked through the root, which is covered; the proc must still report C, the screen on top.
  UIViewControllerZJNavigationController::applyExtraNaviItemSettings(*root);
  ASSERT_EQ(applied.size(), 1u);
  EXPECT_EQ(applied[0], c);
  // A screen stacked without a push has no record; a refresh gives it a plain one, without title
  // settings, so the default's apply.
  auto d = screen("D");
  // D is put on the stack without a push and without being asked for its record first, since
  // asking would make one with copied title settings.
  nav->setViewControllersAnimated({root, c, d}, false);
  settle();
  nav->checkAndApplyExtraItems();
  EXPECT_FALSE(nav->extraItemForViewController(d)->titleSettings());
  EXPECT_EQ(nav->navigationBar()->titleTextAttributes().at(UITextAttributeFont), font);
}

TEST_F(NavigationFixture, ARecordNeverOutlivesItsScreen) {
  // Screens of their own allocation, so that a new one may take a gone one's address.
  auto make = [&](const std::string& name) { return std::shared_ptr<navtest::Screen>(new navtest::Screen(name, &log)); };
  // The object and its reference counts are allocated apart here. With make_shared they share one
  // block, and a leftover weak reference would keep that memory from being used again.
  auto b = make("B");
  nav->pushViewControllerAnimated(b, false);
  settle();
  extraNavigationItem(*b)->setBarTintColor(rgb(0, 1, 0));
  extraNavigationItem(*b)->setBDisableScreenEdgeGesture(true);
  nav->popViewControllerAnimated(false);
  settle();
  EXPECT_TRUE(NSObjectEqual(nav->extraItemForViewController(b)->barTintColor(), rgb(0, 1, 0)))
      << "the popped screen was the last recorded: its record stays while it lives";
  // Kept only for comparison and never dereferenced, as the screen is destroyed on the next line.
  const void* address = b.get();
  b.reset();
  // Holding on to the failed tries keeps their memory occupied, so each new screen must land at
  // another address until one hits B's or 16 have been made.
  std::vector<std::shared_ptr<navtest::Screen>> tries;
  std::shared_ptr<navtest::Screen> c;
  for (int i = 0; i < 16 && !c; ++i) {
    tries.push_back(make("C"));
    if (tries.back().get() == address) c = tries.back();
  }
  if (!c) c = tries.back();  // the allocator did not reuse the address: the rule holds all the same
  nav->pushViewControllerAnimated(c, false);
  settle();
  auto record = extraNavigationItem(*c);
  EXPECT_FALSE(record->barTintColor()) << (c.get() == address ? "at the gone screen's address" : "elsewhere");
  EXPECT_FALSE(record->bDisableScreenEdgeGesture());
  // Had B's disabled edge gesture carried over to the new screen, the swipe could not begin and
  // this would return false.
  EXPECT_TRUE(swipe(0.9));
  settle();
  EXPECT_EQ(nav->topViewController(), root) << "the new screen can be swiped away";
}
