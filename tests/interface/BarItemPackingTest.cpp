/*
 * Checks how several bar button items on one side are packed into a single custom view, and how
 * that view, the title view and single buttons get their frames. Setting an array on a navigation
 * item makes one bar button item whose view holds the items' views side by side, and the bar then
 * places that view by its gap and insets. The array can be read back as long as the packing item
 * is in use. Frames are read only after pending work has run or a layout was forced, since
 * placement belongs to the bar. Other cases cover the platform's own controller, which keeps
 * single items, and title settings that apply to labels only.
 */
#include <gtest/gtest.h>

#include "interface/UINavigationItem+ZJNavigationController.h"
#include "interface/ZJCustomBarButton.h"
#include "interface/ZJNavigationBar.h"
#include "interface/ZJNavigationController.h"
#include "interface/ZJNavigationTitleView.h"
#include "tests/interface/InterfaceTestSupport.h"

namespace {

// Packing takes its widths from these view frames, so the size given here is what the expected
// numbers are built from.
std::shared_ptr<UIBarButtonItem> itemWithViewOfSize(double w, double h) {
  return UIBarButtonItem::initWithCustomView(std::make_shared<UIView>(CGRectMake(0, 0, w, h)));
}

// The elements are widened to the general object type that the array stores. Their order is kept,
// and it decides the positions from left to right.
std::shared_ptr<NSArray> arrayOf(std::vector<std::shared_ptr<UIBarButtonItem>> items) {
  return NSArray::make(std::vector<Id>(items.begin(), items.end()));
}

// A 320-point-wide ZJNavigationBar 44 high, gap 8, insets (top 2, left 10, bottom 0, right 12),
// showing one navigation item.
struct BarScene {
  std::shared_ptr<UIView> parent = std::make_shared<UIView>(CGRectMake(0, 0, 320, 480));
  std::shared_ptr<ZJNavigationBar> bar = std::make_shared<ZJNavigationBar>();
  std::shared_ptr<UINavigationItem> item = std::make_shared<UINavigationItem>("Packing");
  std::shared_ptr<UIBarButtonItem> a = itemWithViewOfSize(40, 30);
  std::shared_ptr<UIBarButtonItem> b = itemWithViewOfSize(20, 44);
  BarScene() {
    // The zero width is not taken literally: the bar spans its 320-point parent, which the
    // right-side expectations below depend on.
    bar->setBarSize(CGSizeMake(0, 44));
    bar->setItemsGap(8);
    bar->setInsetsForBarItems(UIEdgeInsetsMake(2, 10, 0, 12));
    parent->addSubview(bar);
    bar->setItems({item});
  }
  // Gives null for a missing item, so a test can pass a getter's result straight in and assert
  // once.
  std::shared_ptr<ZJCustomBarItemView> packingView(const std::shared_ptr<UIBarButtonItem>& single) {
    return single ? cast<ZJCustomBarItemView>(single->customView()) : nullptr;
  }
};

}  // namespace

TEST(BarItemPacking, PacksTheLeftItemsIntoOneViewPlacedByTheBarsMetrics) {
  platform::testkit::TestEnvironment env;
  BarScene s;
  // Kept in a variable because the getters are later compared with this very object, not with an
  // equal array.
  auto items = arrayOf({s.a, s.b});
  s.item->setLeftBarButtonItems(items);
  // Lets the pending layout run. Before that the bar has not necessarily placed the packing view
  // by its metrics.
  env.runUntilIdle();

  auto packing = s.packingView(s.item->leftBarButtonItem());
  ASSERT_TRUE(packing);
  EXPECT_EQ(packing->tag(), ZJCustomBarItemView::kPackingTag);
  EXPECT_EQ(packing->superview(), s.bar);
  // The width is 40 + 8 + 20 = 68, with one gap between two views and none at the ends. The origin
  // is the left and top inset, and the height is the bar's 44, not reduced by the inset.
  EXPECT_EQ(packing->frame(), CGRectMake(10, 2, 68, 44));
  ASSERT_EQ(packing->subviews().size(), 2u);
  EXPECT_EQ(packing->subviews()[0]->frame(), CGRectMake(0, 0, 40, 30));
  // The second view starts after the first one's width and one gap: 40 + 8 = 48. Views keep their
  // own heights and line up at the top.
  EXPECT_EQ(packing->subviews()[1]->frame(), CGRectMake(48, 0, 20, 44));
  EXPECT_EQ(s.item->leftBarButtonItems(), items) << "the array getter answers the packed array";
  EXPECT_EQ(UINavigationItemZJNavigationController::leftBarButtonItems(*s.item), items);
}

TEST(BarItemPacking, RightItemsSitAtTheRightInsetWithTheFirstItemLeftmost) {
  platform::testkit::TestEnvironment env;
  BarScene s;
  s.item->setRightBarButtonItems(arrayOf({s.a, s.b}));
  env.runUntilIdle();
  auto packing = s.packingView(s.item->rightBarButtonItem());
  ASSERT_TRUE(packing);
  // 320 less the right inset of 12 and the packed width of 68 puts the view at x = 240.
  EXPECT_EQ(packing->frame(), CGRectMake(320 - 12 - 68, 2, 68, 44));
  ASSERT_FALSE(packing->subviews().empty());
  // The order differs from UIKit's own right-hand arrays, where the first item is the outermost
  // one. Here it is at x = 0 of the packing view.
  EXPECT_EQ(packing->subviews()[0], s.a->customView());
  EXPECT_EQ(packing->subviews()[0]->frame().origin.x, 0);
  EXPECT_EQ(s.item->leftBarButtonItem(), nullptr);
}

TEST(BarItemPacking, SkipsItemsWithoutAViewButKeepsThemInTheArray) {
  platform::testkit::TestEnvironment env;
  BarScene s;
  // Made from a title, so it has no custom view that could be moved into the packing view.
  auto titled = UIBarButtonItem::initWithTitleStyleTargetAction("Edit", UIBarButtonItemStylePlain, nullptr, "");
  auto items = arrayOf({s.a, titled, s.b});
  s.item->setLeftBarButtonItems(items);
  env.runUntilIdle();
  auto packing = s.packingView(s.item->leftBarButtonItem());
  ASSERT_EQ(packing->subviews().size(), 2u);
  // A skipped item costs neither width nor a gap: the result is 40 + 8 + 20, the same as without
  // it.
  EXPECT_EQ(packing->frame().size.width, 68);
  EXPECT_EQ(s.item->leftBarButtonItems()->count(), 3u);
}

TEST(BarItemPacking, RepackingNilAndEmptyArrays) {
  platform::testkit::TestEnvironment env;
  BarScene s;
  s.item->setLeftBarButtonItems(arrayOf({s.a, s.b}));
  // The item and its view are remembered so that the later steps can tell reuse from replacement
  // by identity.
  auto single = s.item->leftBarButtonItem();
  auto packing = s.packingView(single);

  // Packing again reuses the item and its view, its old views removed first.
  auto c = itemWithViewOfSize(30, 30);
  s.item->setLeftBarButtonItems(arrayOf({c}));
  env.runUntilIdle();
  EXPECT_EQ(s.item->leftBarButtonItem(), single);
  EXPECT_EQ(s.packingView(s.item->leftBarButtonItem()), packing);
  ASSERT_EQ(packing->subviews().size(), 1u);
  EXPECT_EQ(packing->subviews()[0], c->customView());
  // The view is 44 high although its only content is 30 high, so the height follows the bar and
  // not the tallest item. With one view there is no gap.
  EXPECT_EQ(packing->frame(), CGRectMake(10, 2, 30, 44));

  // An empty array: an empty packing view and an empty (not a missing) array.
  s.item->setLeftBarButtonItems(NSArray::make());
  env.runUntilIdle();
  EXPECT_TRUE(packing->subviews().empty());
  // With no views there must be no gap either, so the width is exactly 0 and not negative.
  EXPECT_EQ(packing->frame().size.width, 0);
  ASSERT_TRUE(s.item->leftBarButtonItems());
  EXPECT_EQ(s.item->leftBarButtonItems()->count(), 0u);

  // Nil clears the side and empties the array of the packing view that was there.
  s.item->setLeftBarButtonItems(arrayOf({c}));
  // Nil and an empty array mean different things: nil removes the item itself, while the empty
  // array above left an item with nothing in it.
  s.item->setLeftBarButtonItems(nullptr);
  EXPECT_EQ(s.item->leftBarButtonItem(), nullptr);
  EXPECT_EQ(s.item->leftBarButtonItems(), nullptr);
  // The packing view carries its array as user data. The test still holds the view after the item
  // has gone, so it can see that the array was released from it.
  EXPECT_EQ(packing->userData(), nullptr);
  EXPECT_EQ(packing->subviews().size(), 1u) << "its views stay";
}

TEST(BarItemPacking, AnItemSetTheOrdinaryWayHasNoArray) {
  platform::testkit::TestEnvironment env;
  BarScene s;
  s.item->setLeftBarButtonItems(arrayOf({s.a}));
  auto ordinary = itemWithViewOfSize(30, 30);
  // Replaces a packed item through the single-item setter. The array getter must then give null
  // and not the array of the item that was there before.
  s.item->setLeftBarButtonItem(ordinary);
  EXPECT_EQ(s.item->leftBarButtonItem(), ordinary);
  EXPECT_EQ(s.item->leftBarButtonItems(), nullptr) << "not a one-element array";
  // The animated setter on the other side must behave the same: a single item never appears as an
  // array.
  s.item->setRightBarButtonItemAnimated(UIBarButtonItem::initWithTitleStyleTargetAction("Done", UIBarButtonItemStyleDone,
                                                                                        nullptr, ""),
                                        true);
  EXPECT_EQ(s.item->rightBarButtonItems(), nullptr);
}

TEST(BarItemPacking, ThePlatformsOwnScreensKeepTheirSingleItems) {
  platform::testkit::TestEnvironment env;
  // The extension works on the platform's own class, so it has to be in place for this test to
  // show that it leaves ordinary screens alone.
  ASSERT_TRUE(UINavigationItemZJNavigationController::isInstalled());
  auto root = std::make_shared<UIViewController>();
  root->setTitle("Root");
  auto nav = UINavigationController::initWithRootViewController(root);
  auto window = std::make_shared<UIWindow>();
  window->setRootViewController(nav);
  // A key window puts the controller's bar on screen, so the push leads to a real layout of its
  // items.
  window->makeKeyAndVisible();
  auto screen = std::make_shared<UIViewController>();
  screen->setTitle("Screen");
  auto left = std::make_shared<UIButton>(CGRectMake(0, 0, 30, 30));
  auto right = std::make_shared<UIButton>(CGRectMake(0, 0, 50, 30));
  screen->navigationItem()->setLeftBarButtonItem(UIBarButtonItem::initWithCustomView(left));
  screen->navigationItem()->setRightBarButtonItem(UIBarButtonItem::initWithCustomView(right));
  nav->pushViewControllerAnimated(screen, false);
  env.runUntilIdle();

  auto bar = nav->navigationBar();
  EXPECT_FALSE(bar->showsBackButton()) << "the screen's own left item replaces the back button";
  // The buttons sit directly on the bar. Had they been packed, a packing view would be between
  // them and it.
  EXPECT_EQ(left->superview(), bar);
  EXPECT_EQ(right->superview(), bar);
  EXPECT_GT(right->frame().origin.x, left->frame().origin.x);
  EXPECT_NE(bar->description().find("left = [UIButton]; right = [UIButton]"), std::string::npos) << bar->description();
  EXPECT_EQ(screen->navigationItem()->leftBarButtonItems(), nullptr);
}

TEST(BarItemPacking, TheTitleViewKeepsItsFixedPlaceAndSize) {
  platform::testkit::TestEnvironment env;
  auto parent = std::make_shared<UIView>(CGRectMake(0, 0, 320, 44));
  auto title = std::make_shared<ZJNavigationTitleView>();
  title->setCustomSize(CGSizeMake(120, 30));
  title->setFixedYOfFrame(7);
  parent->addSubview(title);
  // With a custom size the requested frame is ignored, the zero rectangle included. In the
  // 320-point parent x is (320 - 120) / 2 = 100, and y is the fixed 7.
  for (const CGRect& requested : {CGRectMake(0, 0, 10, 10), CGRectMake(50.5, 3, 200, 40), CGRectZero}) {
    title->setFrame(requested);
    EXPECT_EQ(title->frame(), CGRectMake(100, 7, 120, 30)) << NSStringFromCGRect(requested);
  }
  // Placed by a bar through its setFrame, the same.
  BarScene s;
  auto shown = std::make_shared<ZJNavigationTitleView>(CGRectMake(0, 0, 60, 20));
  shown->setCustomSize(CGSizeMake(120, 30));
  shown->setFixedYOfFrame(7);
  s.item->setTitleView(shown);
  s.bar->layoutIfNeeded();
  EXPECT_EQ(shown->frame(), CGRectMake(100, 7, 120, 30));

  // Without a superview the custom size keeps the requested centre, rounded outward.
  auto alone = std::make_shared<ZJNavigationTitleView>();
  alone->setCustomSize(CGSizeMake(120, 30));
  alone->setFrame(CGRectMake(0.5, 9, 100, 20));
  // The requested centre is x = 50.5, so a width of 120 spans -9.5 to 110.5; rounding outward
  // gives -10 to 111, which is 121 wide. Centring would put y at 4, but with no fixed y set it is
  // 0.
  EXPECT_EQ(alone->frame(), CGRectMake(-10, 0, 121, 30));
  // Without a custom size only y is fixed.
  auto plain = std::make_shared<ZJNavigationTitleView>();
  plain->setFixedYOfFrame(3);
  plain->setFrame(CGRectMake(5, 9, 100, 20));
  EXPECT_EQ(plain->frame(), CGRectMake(5, 3, 100, 20));
}

TEST(BarItemPacking, BarViewsMadeByTheControllerAndButtonsFollowTheRule) {
  platform::testkit::TestEnvironment env;
  auto left = ZJNavigationController::createBarButtonItemCustomViewForLeftViewSize(true, CGSizeMake(50, 30));
  EXPECT_EQ(left->frame(), CGRectMake(0, 0, 50, 30));
  EXPECT_EQ(left->tag(), 0) << "not a packing view";
  auto right = ZJNavigationController::createBarButtonItemCustomViewForLeftViewSize(false, CGSizeMake(50, 30));
  const CGSize screen = UIScreen::mainScreen()->bounds().size;
  // The shorter side is the portrait width whichever way the screen is turned. The view's right
  // edge then meets the screen's edge.
  EXPECT_EQ(right->frame().origin.x, std::min(screen.width, screen.height) - 50) << "the portrait screen's width";

  // A bar button as a single right item of a ZJNavigationBar sits at the right inset.
  BarScene s;
  auto button = std::make_shared<ZJCustomBarButton>(CGRectMake(0, 0, 44, 30));
  s.item->setRightBarButtonItem(UIBarButtonItem::initWithCustomView(button));
  s.bar->layoutIfNeeded();
  // x is 320 - 12 - 44 = 264 and y is the top inset. Unlike a packing view, the button keeps its
  // own height of 30.
  EXPECT_EQ(button->frame(), CGRectMake(320 - 12 - 44, 2, 44, 30));
  // With the positioning rule on, a frame that is set can be overridden. Switching it off makes
  // the next frame count exactly as given.
  button->zjcHelper()->setDisableCustomPos(true);
  button->setFrame(CGRectMake(1, 2, 3, 4));
  EXPECT_EQ(button->frame(), CGRectMake(1, 2, 3, 4)) << "the rule switched off";
}

TEST(BarItemPacking, TitleLabelSettingsOnlyForALabel) {
  platform::testkit::TestEnvironment env;
  UINavigationItem item("Title");
  EXPECT_FALSE(UINavigationItemZJNavigationController::setTitleLineBreakMode(item, NSLineBreakByWordWrapping))
      << "no title view";
  item.setTitleView(std::make_shared<UIView>());
  EXPECT_FALSE(UINavigationItemZJNavigationController::setTitleLineBreakMode(item, NSLineBreakByWordWrapping));
  // The setter reports nothing, so for a plain view the test only requires that the call goes
  // through. The label case below checks its effect.
  UINavigationItemZJNavigationController::setTitleAlignment(item, NSTextAlignmentRight);
  auto label = std::make_shared<UILabel>();
  item.setTitleView(label);
  EXPECT_TRUE(UINavigationItemZJNavigationController::setTitleLineBreakMode(item, NSLineBreakByWordWrapping));
  EXPECT_EQ(label->lineBreakMode(), NSLineBreakByWordWrapping);
  UINavigationItemZJNavigationController::setTitleAlignment(item, NSTextAlignmentRight);
  EXPECT_EQ(label->textAlignment(), NSTextAlignmentRight);
}
