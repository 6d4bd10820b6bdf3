/*
 * Tests the tab-bar controller, which covers the buttons of a platform tab bar with its own image
 * views, labels, selected background and attached views. Controllers are first added with a pair
 * of image names, and refreshView then builds the views, so selecting before it has no effect.
 * From there on a selection made in code and a tap on a button lead to the same change of images,
 * and a tap can also start a fade. The later tests cover tab bar items that keep their first title
 * and image, and the bar's messages to its delegate as it is shown and removed.
 */
#include <gtest/gtest.h>

#include "foundation/UIImage+X.h"
#include "interface/UITabBarItem+Tessary.h"
#include "interface/ZJTabBarController.h"
#include "tests/interface/InterfaceTestSupport.h"

namespace {

std::shared_ptr<UIViewController> screenTitled(const std::string& title) {
  auto vc = std::make_shared<UIViewController>();
  vc->setTitle(title);
  return vc;
}

// A missing view and a view without an image both give "(none)", so comparisons of names never
// dereference null.
std::string imageName(const std::shared_ptr<UIImageView>& v) { return v && v->image() ? v->image()->name() : "(none)"; }

// A tab-bar controller on a 320 × 480 screen with a 49-point bar and three tabs whose images are
// named "u0", "s0", "u1", ... (artwork the package does not carry keeps its name).
struct TabScene {
  // Building the scene adds the controllers but lays nothing out. Tests call refreshView
  // themselves, which lets them check the state before it and add tabs or settings first.
  std::shared_ptr<ZJTabBarController> tabs;
  std::vector<std::shared_ptr<UIViewController>> screens;
  explicit TabScene(std::size_t count = 3) {
    UIScreen::mainScreen()->setSize(CGSizeMake(320, 480));
    tabs = ZJTabBarController::createInstanceWithBarHeightBkImage(49, nullptr);
    for (std::size_t i = 0; i < count; ++i) {
      screens.push_back(screenTitled("Tab " + std::to_string(i)));
      tabs->addViewControllerImgUnselectedImgSelected(screens.back(), "u" + std::to_string(i), "s" + std::to_string(i));
    }
  }
  // The test environment resets the screen when it ends.
  std::vector<std::string> shownImages() const {
    // Reads the image now shown on each tab, in tab order, so a selected tab appears with its "s"
    // name and the others with their "u" names.
    std::vector<std::string> names;
    for (std::size_t i = 0; i < tabs->controllerCount(); ++i)
      names.push_back(imageName(tabs->getItemView(static_cast<std::int64_t>(i))));
    return names;
  }
  std::shared_ptr<UITabBarButton> button(std::size_t i) { return tabs->tabBar()->buttonAtIndex(i); }
  // Lists the tabs whose image view carries a fade in index order, not in the order the fades were
  // added: going from tab 2 to tab 0 gives "0", "2".
  std::vector<std::string> fadedTabs() const {
    std::vector<std::string> faded;
    for (std::size_t i = 0; i < tabs->controllerCount(); ++i)
      if (auto v = tabs->getItemView(static_cast<std::int64_t>(i)); v && v->layer()->animationForKey("TabBarFade"))
        faded.push_back(std::to_string(i));
    return faded;
  }
  // Needs refreshView to have run, since the image views are used here without a null check. The
  // fade of the whole view sits on the controller's own layer and is removed separately.
  void clearFades() {
    for (std::size_t i = 0; i < tabs->controllerCount(); ++i)
      tabs->getItemView(static_cast<std::int64_t>(i))->layer()->removeAllAnimations();
    tabs->view()->layer()->removeAllAnimations();
  }
};

}  // namespace

TEST(TabBarController, MadeFromItsNibWithAFixedHeightBar) {
  platform::testkit::TestEnvironment env;
  auto image = UIImageX::imageWithColorAndSize(UIColor::redColor(), CGSizeMake(4, 4));
  auto tabs = ZJTabBarController::createInstanceWithBarHeightBkImage(57, image);
  ASSERT_TRUE(tabs);
  auto bar = cast<ZJTabBar>(tabs->tabBar());
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->tabBarHeight(), 57);
  EXPECT_EQ(bar->imgBK(), image);
  EXPECT_EQ(bar->internalDelegate(), tabs.get());
  // The height and the image reach the new controller through a shared slot while it is being
  // made. A value left behind there could be picked up by the next controller.
  EXPECT_EQ(ZJTabBarControllerCreateParam::current(), nullptr) << "the slot is empty again";
  bar->setFrame(CGRectMake(0, 0, 300, 10));
  // The width comes from the bar's own frame and the height from the fixed setting. Neither the
  // size passed in nor the frame's height of 10 plays a part.
  EXPECT_EQ(bar->sizeThatFits(CGSizeMake(1, 1)), CGSizeMake(300, 57));
  // Loading the view runs the layout, which replaces the height of 10 set above with 57.
  tabs->view();
  EXPECT_EQ(bar->frame().size.height, 57) << "the controller lays the bar out at the height it asks for";
  EXPECT_TRUE(tabs->shouldAutorotate());
}

TEST(TabBarController, LaysOneImageViewPerSlotOverTheTabButtons) {
  platform::testkit::TestEnvironment env;
  TabScene s;
  s.tabs->refreshView();
  ASSERT_EQ(s.tabs->tabBar()->frame().size, CGSizeMake(320, 49));
  for (std::size_t i = 0; i < 3; ++i) {
    auto v = s.tabs->getItemView(static_cast<std::int64_t>(i));
    ASSERT_TRUE(v) << i;
    auto button = s.button(i);
    EXPECT_EQ(v->superview(), button);
    EXPECT_STREQ(button->className(), "UITabBarButton");
    EXPECT_EQ(v->frame().size, CGSizeMake(106, 49)) << "slot width: whole part of 320 / 3";
    // The slot width is cut to a whole number while the button need not have one, so positions are
    // compared by middle and bottom edge, with a small tolerance.
    EXPECT_NEAR(CGRectGetMidX(v->frame()), CGRectGetMidX(button->bounds()), 1e-9) << "centred on the button";
    EXPECT_NEAR(CGRectGetMaxY(v->frame()), CGRectGetMaxY(button->bounds()), 1e-9) << "resting on its bottom";
  }
  EXPECT_EQ(s.shownImages(), (std::vector<std::string>{"s0", "u1", "u2"})) << "tab 0 selected when none is";
  // An index at or beyond the count, or below zero, gives null instead of reading outside the
  // list.
  EXPECT_EQ(s.tabs->getItemView(3), nullptr);
  EXPECT_EQ(s.tabs->getItemView(-1), nullptr);
  EXPECT_EQ(s.tabs->viewControllerAtIndex(3), nullptr);
  EXPECT_EQ(s.tabs->viewControllerAtIndex(2), s.screens[2]);
}

TEST(TabBarController, SelectionSwitchesTheImages) {
  platform::testkit::TestEnvironment env;
  TabScene s;
  s.tabs->setSelectedViewController(s.screens[2]);
  EXPECT_EQ(s.tabs->selectedViewController(), nullptr) << "before refreshView nothing happens";
  s.tabs->refreshView();
  ASSERT_EQ(s.tabs->selectedViewController(), s.screens[0]);

  s.tabs->setSelectedViewController(s.screens[2]);
  // Tab 0 gets its unselected image back because it was the previous selection. Tab 1 is not
  // involved and keeps the image it had.
  EXPECT_EQ(s.shownImages(), (std::vector<std::string>{"u0", "u1", "s2"})) << "the previous index starts at 0";
  EXPECT_EQ(s.tabs->selectedViewController(), s.screens[2]);
  EXPECT_EQ(s.tabs->tabBar()->selectedItem(), s.screens[2]->tabBarItem());

  s.tabs->setSelectedIndex(1);
  EXPECT_EQ(s.shownImages(), (std::vector<std::string>{"u0", "s1", "u2"}));
  s.tabs->setSelectedIndex(3);
  // Converted to an unsigned type, -1 becomes the largest possible index, so the upper bound check
  // has to reject it as it does 3.
  s.tabs->setSelectedIndex(static_cast<std::size_t>(-1));
  EXPECT_EQ(s.tabs->selectedViewController(), s.screens[1]) << "an index outside the list does nothing";
  // A controller that is not in the list leaves the selection as it was.
  s.tabs->setSelectedViewController(screenTitled("Stranger"));
  EXPECT_EQ(s.tabs->selectedViewController(), s.screens[1]);

  // A tap on a button selects through the controller's own selection.
  ASSERT_TRUE(s.button(0)->simulateTap());
  EXPECT_EQ(s.shownImages(), (std::vector<std::string>{"s0", "u1", "u2"}));
  EXPECT_EQ(s.tabs->selectedViewController(), s.screens[0]);
}

TEST(TabBarController, TapsFadeByAnimationType) {
  platform::testkit::TestEnvironment env;
  TabScene s;
  s.tabs->refreshView();
  s.tabs->setAnimationType(ZJTabBarController::kAnimationFadeTabs);
  // The rows depend on each other, as each tap is compared with the one before it. Tapping 2 after
  // 1 fades both the tab that is left and the one that is entered, hence "1" and "2".
  struct Row {
    std::size_t tap;
    std::vector<std::string> faded;
  } rows[] = {
      {1, {"0", "1"}},  // the last tapped index starts at 0
      {1, {}},          // the same tab again: nothing
      {2, {"1", "2"}},
      {0, {"0", "2"}},
  };
  for (const auto& row : rows) {
    // No time passes between the taps, so fades from the previous row would still be on the layers
    // and be counted again.
    s.clearFades();
    ASSERT_TRUE(s.button(row.tap)->simulateTap());
    EXPECT_EQ(s.fadedTabs(), row.faded) << "tap " << row.tap;
    EXPECT_EQ(s.tabs->selectedViewController(), s.screens[row.tap]);
  }
  // Tab 0 was tapped in the last row and nothing has been cleared since, so its fade is still
  // there to be examined.
  auto fade = s.tabs->getItemView(0)->layer()->animationForKey("TabBarFade");
  ASSERT_TRUE(cast<CATransition>(fade));
  EXPECT_NEAR(fade->duration(), 0.3, 1e-9);

  s.clearFades();
  s.tabs->setAnimationType(ZJTabBarController::kAnimationFadeAll);
  s.button(1)->simulateTap();
  // In this mode one transition on the controller's view covers the whole change, and the single
  // tabs get no fade of their own.
  EXPECT_TRUE(s.tabs->view()->layer()->animationForKey("AllFade"));
  EXPECT_TRUE(s.fadedTabs().empty());

  s.clearFades();
  s.tabs->setAnimationType(ZJTabBarController::kAnimationNone);
  s.button(2)->simulateTap();
  EXPECT_FALSE(s.tabs->view()->layer()->animationForKey("AllFade"));
  EXPECT_TRUE(s.fadedTabs().empty());
  EXPECT_EQ(s.tabs->selectedViewController(), s.screens[2]) << "the selection still follows the tap";
}

TEST(TabBarController, TheListKeepsOneEntryPerController) {
  platform::testkit::TestEnvironment env;
  TabScene s;
  // Adding a listed controller again returns its existing index, 1, and replaces its image names,
  // so the count stays at 3.
  EXPECT_EQ(s.tabs->addViewControllerImgUnselectedImgSelected(s.screens[1], std::nullopt, "new"), 1);
  EXPECT_EQ(s.tabs->controllerCount(), 3u);
  s.tabs->refreshView();
  s.tabs->setSelectedIndex(1);
  EXPECT_EQ(imageName(s.tabs->getItemView(1)), "new");
  s.tabs->setSelectedIndex(0);
  // Tab 1 is no longer selected and now shows its unselected image, which was given as nil. The
  // image view is still there but has no image.
  EXPECT_EQ(s.tabs->getItemView(1)->image(), nullptr) << "a nil name is stored as the empty name";

  s.tabs->removeViewController(s.screens[0]);
  s.tabs->removeViewController(screenTitled("Stranger"));
  EXPECT_EQ(s.tabs->controllerCount(), 2u);
  // Removing the first entry moves the later ones down by one, so indices kept from before no
  // longer fit.
  EXPECT_EQ(s.tabs->viewControllerAtIndex(0), s.screens[1]);
  s.tabs->setViewControllerImgUnselectedImgSelected(s.screens[2], "a", "b");
  s.tabs->refreshView();
  // The first entry is screens[1], selected and showing "new". The second is screens[2],
  // unselected and showing the "a" it was given just above.
  EXPECT_EQ(s.shownImages(), (std::vector<std::string>{"new", "a"}))
      << "the selected controller left the list: the first is selected";
}

TEST(TabBarController, WithoutControllersNothingIsLaidOut) {
  platform::testkit::TestEnvironment env;
  TabScene s(0);
  // The label callback is set so that refreshView has a reason to deal with labels even though
  // there is no tab to put them on.
  s.tabs->setCustomLabelConfigProc([](const std::shared_ptr<UILabel>&, bool) {});
  s.tabs->refreshView();
  EXPECT_EQ(s.tabs->getItemView(0), nullptr);
  auto label = std::make_shared<UILabel>(CGRectMake(0, 0, 30, 10));
  s.tabs->applyStyleOnLabelSelected(label, true);
  // The slot width would be 320 divided by the number of tabs. With none it is taken as 0, which
  // replaces the label's own width of 30.
  EXPECT_EQ(label->frame().size.width, 0) << "no slot without controllers, no division by zero";
}

TEST(TabBarController, LabelsSelectedBackgroundAndAttachedViews) {
  platform::testkit::TestEnvironment env;
  TabScene s;
  auto nav = UINavigationController::initWithRootViewController(screenTitled("Inside"));
  s.tabs->addViewControllerImgUnselectedImgSelected(nav, "u3", "s3");
  std::vector<std::pair<std::string, bool>> styled;
  // Records each call before changing the frame, so the test sees which labels were styled, in
  // what order and with which state. The width of 10 set here is overwritten by the controller,
  // while the position and height are kept.
  s.tabs->setCustomLabelConfigProc([&](const std::shared_ptr<UILabel>& label, bool selected) {
    styled.emplace_back(label->text(), selected);
    label->setFrame(CGRectMake(0, 30, 10, 15));
  });
  auto background = UIImageX::imageWithColorAndSize(UIColor::blueColor(), CGSizeMake(2, 2));
  s.tabs->setImgSelectedBK(background);
  auto badge = std::make_shared<UIView>(CGRectMake(0, 0, 8, 8));
  // The dictionary is keyed by the tab's index written as a string, so "2" attaches the view to
  // the third tab.
  s.tabs->dictIndexAttachedSubviews()->setObjectForKey(badge, "2");
  s.tabs->refreshView();

  ASSERT_EQ(s.tabs->labels().size(), 4u);
  EXPECT_EQ(s.tabs->labels()[3]->text(), "Inside") << "a navigation controller without a title: its first screen's";
  EXPECT_EQ(styled, (std::vector<std::pair<std::string, bool>>{
                        {"Tab 0", true}, {"Tab 1", false}, {"Tab 2", false}, {"Inside", false}}));
  EXPECT_EQ(s.tabs->labels()[1]->frame(), CGRectMake(0, 30, 80, 15)) << "the slot's width, 320 / 4";
  auto selectedBK = s.tabs->selectedImageView();
  ASSERT_TRUE(selectedBK);
  EXPECT_EQ(selectedBK->superview(), s.button(0));
  const auto& subs0 = s.button(0)->subviews();
  // Gives a view's place among the button's subviews, where a lower number is further back. A view
  // that is not found gives the count of subviews.
  auto at = [&](const std::shared_ptr<UIView>& v) { return std::find(subs0.begin(), subs0.end(), v) - subs0.begin(); };
  EXPECT_LT(at(selectedBK), at(s.tabs->getItemView(0))) << "below the image view";
  EXPECT_LT(at(s.tabs->getItemView(0)), at(s.tabs->labels()[0])) << "the label above the image view";
  EXPECT_EQ(badge->superview(), s.button(2));
  ASSERT_FALSE(s.button(2)->subviews().empty());
  EXPECT_EQ(s.button(2)->subviews().back(), badge) << "on top";

  styled.clear();
  s.tabs->setSelectedIndex(2);
  // A change of selection restyles two labels, first the one now selected and then the one that
  // lost the selection. The other tabs are not called again.
  EXPECT_EQ(styled, (std::vector<std::pair<std::string, bool>>{{"Tab 2", true}, {"Tab 0", false}}));
  EXPECT_EQ(selectedBK->superview(), s.button(2)) << "the selected background moves with the selection";
  ASSERT_FALSE(s.button(2)->subviews().empty());
  EXPECT_EQ(s.button(2)->subviews().back(), badge) << "the attached view stays on top";
  auto other = UIImageX::imageWithColorAndSize(UIColor::greenColor(), CGSizeMake(2, 2));
  s.tabs->setImgSelectedBK(other);
  // Setting another image after the layout updates the existing background view at once, without
  // another refreshView.
  EXPECT_EQ(selectedBK->image(), other);
}

TEST(TabBarController, TabBarItemsKeepTheirTitleAndImage) {
  platform::testkit::TestEnvironment env;
  ASSERT_TRUE(UITabBarItemTessary::isInstalled());
  auto image = UIImageX::imageWithColorAndSize(UIColor::redColor(), CGSizeMake(2, 2));
  auto other = UIImageX::imageWithColorAndSize(UIColor::greenColor(), CGSizeMake(2, 2));
  struct Row {
    const char* what;
    std::shared_ptr<UITabBarItem> item;
    std::string title;
    std::shared_ptr<UIImage> image;
  } rows[] = {
      {"plain", std::make_shared<UITabBarItem>(), "", nullptr},
      {"title, image and tag", std::make_shared<UITabBarItem>("Home", image, 3), "Home", image},
      {"title, image and selected image", std::make_shared<UITabBarItem>("Mine", image, other), "Mine", image},
      {"system item", std::make_shared<UITabBarItem>(UITabBarSystemItemFavorites, 1), "Favorites", nullptr},
  };
  // Each item, however it was made, must ignore new values from the platform's setters and from a
  // direct call of the replacement, and keep what its initialiser gave it.
  for (const auto& row : rows) {
    row.item->setTitle("Changed");
    row.item->setImage(other);
    UITabBarItemTessary::setTitle(*row.item, "Changed too");
    EXPECT_EQ(row.item->title(), row.title) << row.what;
    EXPECT_EQ(row.item->image(), row.image) << row.what;
  }
  rows[0].item->setSelectedImage(other);
  EXPECT_EQ(rows[0].item->selectedImage(), other) << "the selected image's setter is not replaced";

  // The platform's own code passes a controller's title through the replaced setter too.
  auto vc = screenTitled("First");
  auto item = vc->tabBarItem();
  EXPECT_EQ(item->title(), "First") << "made with the title";
  vc->setTitle("Second");
  EXPECT_EQ(item->title(), "First");
  // The navigation item does take the new title, so the freeze affects the tab bar item alone and
  // not the controller's title.
  EXPECT_EQ(vc->navigationItem()->title(), "Second");
}

namespace {
// Keeps the flag of each message in order, so appearing and disappearing can be told apart. The
// method is registered under its selector, by which the bar finds it.
class ShowListener : public NSObject {
  VELNORIA_OBJECT(ShowListener, NSObject)
 public:
  std::vector<bool> heard;
  void onTabbarWillShow(const Id& shown) { heard.push_back(platform::boolValue(shown)); }
  static void registerMethods(platform::MethodTable<ShowListener>& t) {
    t.method("onTabbarWillShow:", &ShowListener::onTabbarWillShow);
  }
};
}  // namespace

TEST(TabBarController, TheBarTellsItsDelegateWhenItShows) {
  platform::testkit::TestEnvironment env;
  auto listener = std::make_shared<ShowListener>();
  auto bar = std::make_shared<ZJTabBar>();
  bar->setInternalDelegate(listener.get());
  auto window = std::make_shared<UIWindow>();
  window->addSubview(bar);
  bar->removeFromSuperview();
  // Adding the bar to the window reports true and removing it reports false, one message for each.
  EXPECT_EQ(listener->heard, (std::vector<bool>{true, false}));

  auto silent = std::make_shared<NSObject>();
  // The object has no method for this selector, so the bar has to check for one before it sends.
  // The two calls below must pass without a failure.
  bar->setInternalDelegate(silent.get());
  window->addSubview(bar);  // a delegate that does not answer hears nothing
  bar->removeFromSuperview();

  // The controller does not outlive its bar's reference to it.
  std::shared_ptr<UITabBar> kept;
  {
    auto tabs = ZJTabBarController::createInstanceWithBarHeightBkImage(49, nullptr);
    // Holds the bar beyond the block, where the controller is released. The bar then has to find
    // its delegate cleared, because it keeps no controller alive.
    kept = tabs->tabBar();
    ASSERT_TRUE(cast<ZJTabBar>(kept));
    ASSERT_EQ(cast<ZJTabBar>(kept)->internalDelegate(), tabs.get());
  }
  EXPECT_EQ(cast<ZJTabBar>(kept)->internalDelegate(), nullptr);
  // Showing the bar would send a message to its delegate. With the pointer cleared there is nobody
  // to tell, and the call must simply go through.
  window->addSubview(kept);
}
