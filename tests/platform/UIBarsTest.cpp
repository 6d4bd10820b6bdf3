// The platform's bars: navigation items and bars, toolbars, tab bars and the tab-bar controller.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/TestEnvironment.h"
#include "platform/ui/UIKit.h"

using platform::testkit::TestEnvironment;

namespace {

// Builds a bar item around a plain view of the given size, which the layout checks rely on.
std::shared_ptr<UIBarButtonItem> itemWithView(double w, double h) {
  return UIBarButtonItem::initWithCustomView(std::make_shared<UIView>(CGRectMake(0, 0, w, h)));
}

std::shared_ptr<NSArray> arrayOf(std::vector<Id> items) { return NSArray::make(std::move(items)); }

// A navigation item whose four array accessors are replaced in its own class's table: the
// setters record what reaches them, the getters answer nothing.
class ReplacedItem : public UINavigationItem {
  VELNORIA_OBJECT(ReplacedItem, UINavigationItem)
 public:
  std::vector<std::string> calls;
  // Stands in for both getters, so "get" in the log does not tell which side was asked for.
  std::shared_ptr<NSArray> none() {
    calls.push_back("get");
    return nullptr;
  }
  // A null array is logged as 0, just like an empty one. Nothing is stored, so a replaced setter
  // leaves the item as it was.
  void setSide(std::shared_ptr<NSArray> items) { calls.push_back("set " + std::to_string(items ? items->count() : 0)); }
  // The functions here have other C++ names than the accessors and override nothing; the selector
  // names are what lead a call to them.
  static void registerMethods(platform::MethodTable<ReplacedItem>& t) {
    t.method("leftBarButtonItems", &ReplacedItem::none);
    t.method("rightBarButtonItems", &ReplacedItem::none);
    t.method("setLeftBarButtonItems:", &ReplacedItem::setSide);
    t.method("setRightBarButtonItems:", &ReplacedItem::setSide);
  }
};

// A view that records the frames it is given.
class FrameRecorder : public UIView {
  VELNORIA_OBJECT(FrameRecorder, UIView)
 public:
  using UIView::UIView;
  // Starts empty even though a frame is passed to the constructor: while the base class is being
  // constructed, a virtual call does not reach the override below. Every entry therefore comes
  // from a later setFrame.
  std::vector<CGRect> frames;
  void setFrame(const CGRect& f) override {
    frames.push_back(f);
    // Passed on, so that the view really moves and layout goes on as for a plain view.
    UIView::setFrame(f);
  }
};

}  // namespace

TEST(NavigationItems, TheArrayAccessorsGoByNameAndTheSingleOnesNever) {
  TestEnvironment env;
  auto a = itemWithView(30, 30), b = itemWithView(40, 30);
  UINavigationItem plain;
  // The string in the middle is dropped on the way in, so the array that comes back holds a and b
  // alone.
  plain.setLeftBarButtonItems(arrayOf({a, NSString::make("not an item"), b}));
  ASSERT_TRUE(plain.leftBarButtonItems());
  EXPECT_EQ(plain.leftBarButtonItems()->items(), (std::vector<Id>{a, b}));
  // The single accessor answers the first item of its side.
  EXPECT_EQ(plain.leftBarButtonItem(), a);
  plain.setRightBarButtonItems(arrayOf({}));
  EXPECT_EQ(plain.rightBarButtonItems(), nullptr) << "a side without items answers nothing";
  // Setting the single item to null clears the whole side, the second item b included.
  plain.setLeftBarButtonItem(nullptr);
  EXPECT_EQ(plain.leftBarButtonItems(), nullptr);

  auto item = std::make_shared<ReplacedItem>();
  item->setLeftBarButtonItems(arrayOf({a, b}));
  item->setRightBarButtonItems(nullptr);
  EXPECT_EQ(item->leftBarButtonItems(), nullptr);
  // One line for each of the three calls above, in order; the null array for the right side is the
  // "set 0".
  EXPECT_EQ(item->calls, (std::vector<std::string>{"set 2", "set 0", "get"})) << "the members send the messages";
  item->calls.clear();
  // Unlike the array setters above, these reach the storage, as the reads below show without
  // adding to the log.
  item->setLeftBarButtonItem(a);
  item->setRightBarButtonItemAnimated(b, true);
  EXPECT_TRUE(item->calls.empty()) << "the single-item setters write the storage directly";
  EXPECT_EQ(item->leftBarButtonItem(), a);
  EXPECT_EQ(item->rightBarButtonItem(), b);
  EXPECT_TRUE(item->calls.empty());
}

TEST(NavigationItems, TheBarShowsTheStoredItemsWhateverTheGettersAnswer) {
  TestEnvironment env;
  auto root = std::make_shared<UIViewController>();
  auto nav = UINavigationController::initWithRootViewController(root);
  auto window = std::make_shared<UIWindow>();
  // The controllers go into a visible window, so the bar is laid out as part of a real screen.
  window->setRootViewController(nav);
  window->makeKeyAndVisible();
  auto screen = std::make_shared<UIViewController>();
  auto item = std::make_shared<ReplacedItem>();
  auto left = itemWithView(30, 30), right = itemWithView(40, 30);
  item->setLeftBarButtonItem(left);
  item->setRightBarButtonItem(right);
  nav->pushViewControllerAnimated(screen, false);
  auto bar = nav->navigationBar();
  // The recording item goes second, above the root's. That is where a back button would normally
  // appear, so its absence below says something.
  bar->setItems({root->navigationItem(), item});
  env.runUntilIdle();
  // The custom views sit directly in the bar. They can only have come from the stored items, since
  // the replaced getters answer null.
  EXPECT_EQ(left->customView()->superview(), bar);
  EXPECT_EQ(right->customView()->superview(), bar);
  EXPECT_FALSE(bar->showsBackButton()) << "the stored left item replaces the back button";
  EXPECT_TRUE(item->calls.empty()) << "the bar never asks the replaceable getters";
}

TEST(NavigationItems, TheBarPlacesItemAndTitleViewsThroughSetFrame) {
  TestEnvironment env;
  auto bar = std::make_shared<UINavigationBar>();
  bar->setFrame(CGRectMake(0, 0, 320, 44));
  auto item = std::make_shared<UINavigationItem>("Title");
  auto left = std::make_shared<FrameRecorder>(CGRectMake(0, 0, 30, 20));
  auto right = std::make_shared<FrameRecorder>(CGRectMake(0, 0, 40, 30));
  auto title = std::make_shared<FrameRecorder>(CGRectMake(0, 0, 100, 24));
  item->setLeftBarButtonItem(UIBarButtonItem::initWithCustomView(left));
  item->setRightBarButtonItem(UIBarButtonItem::initWithCustomView(right));
  item->setTitleView(title);
  bar->setItems({item});
  // Runs the layout now, so the frames can be read without turning the run loop.
  bar->layoutIfNeeded();
  // These three checks stop the test before back() is called on an empty list.
  ASSERT_FALSE(left->frames.empty());
  ASSERT_FALSE(right->frames.empty());
  ASSERT_FALSE(title->frames.empty());
  // The margin is 8 and the view is centred in height: (44 - 20) / 2 = 12. The view keeps the size
  // it was made with.
  EXPECT_EQ(left->frames.back(), CGRectMake(8, 12, 30, 20));
  EXPECT_EQ(right->frames.back(), CGRectMake(320 - 8 - 40, 7, 40, 30));
  // The title is centred in the whole bar, (320 - 100) / 2 = 110, and not in the gap between the
  // side views, which would give 105.
  EXPECT_EQ(title->frames.back(), CGRectMake(110, 10, 100, 24));
}

namespace {
// Changes the tint by overriding the getter alone; no tint is ever set, so a bar painted red must
// have asked the virtual method.
class RedTintBar : public UINavigationBar {
  VELNORIA_OBJECT(RedTintBar, UINavigationBar)
 public:
  std::shared_ptr<UIColor> barTintColor() const override { return UIColor::redColor(); }
};

// Draws a blue square in its top-left quarter; a green subview covers its right half.
class SquareView : public UIView {
  VELNORIA_OBJECT(SquareView, UIView)
 public:
  using UIView::UIView;
  // Counts the drawing calls, so a test can tell that drawing was skipped and not merely painted
  // over.
  int drawn = 0;

 protected:
  void drawOwnContent(const CGRect& rect) override {
    ++drawn;
    auto ctx = UIGraphicsGetCurrentContext();
    ctx->setFillColorWithColor(UIColor::blueColor());
    // Half of each side: in a 20 by 20 view the square covers x and y from 0 up to 10.
    ctx->fillRect(CGRectMake(0, 0, rect.size.width / 2, rect.size.height / 2));
  }
};

// The same square view, its "drawRect:" replaced by name in its own class.
class ReplacedSquareView : public SquareView {
  // Adds no behaviour. It exists to have a class object of its own, so replacing a method there
  // leaves SquareView alone.
  VELNORIA_OBJECT(ReplacedSquareView, SquareView)
 public:
  using SquareView::SquareView;
};

// Renders the whole view afresh on each call and returns one pixel. At scale 1 a point is a pixel,
// so x and y are plain view coordinates; they must not be negative and must lie inside the bounds.
CGImage::RGBA8 snapshotPixel(const UIView& v, double x, double y) {
  UIGraphicsBeginImageContextWithOptions(v.bounds().size, false, 1);
  v.layer()->renderInContext(*UIGraphicsGetCurrentContext());
  // The image has to be taken while the context is still open; ending it pops it from the stack of
  // current contexts.
  auto image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return image->CGImage()->pixelAt(static_cast<std::size_t>(x), static_cast<std::size_t>(y));
}
}  // namespace

TEST(ViewDrawing, SnapshotsDrawAfterTheBackgroundAndBeforeTheSubviews) {
  TestEnvironment env;
  auto view = std::make_shared<SquareView>(CGRectMake(0, 0, 20, 20));
  view->setBackgroundColor(UIColor::redColor());
  view->addSubview(std::make_shared<UIView>(CGRectMake(5, 0, 15, 20)));
  view->subviews()[0]->setBackgroundColor(UIColor::greenColor());
  // The three points separate the layers: (2, 2) lies in the square only, (2, 15) below it on bare
  // background, and (7, 2) in both the square and the subview, which starts at x = 5.
  EXPECT_EQ(snapshotPixel(*view, 2, 2), (CGImage::RGBA8{0, 0, 255, 255})) << "the view's own drawing over its background";
  EXPECT_EQ(snapshotPixel(*view, 2, 15), (CGImage::RGBA8{255, 0, 0, 255})) << "the background where it draws nothing";
  EXPECT_EQ(snapshotPixel(*view, 7, 2), (CGImage::RGBA8{0, 255, 0, 255})) << "the subview over its drawing";
  // One drawing for each of the three snapshots.
  EXPECT_EQ(view->drawn, 3);

  // Replaced by name, the drawing changes for every caller, the snapshot included.
  auto& cls = ReplacedSquareView::staticClass();
  // The new implementation ignores its arguments and draws nothing, so whatever blue remained
  // would have come from the old one.
  cls.replaceInstanceMethod("drawRect:", std::make_shared<const platform::ImpFunction>(
                                             [](NSObject*, const std::vector<Id>&) -> Id { return nullptr; }));
  auto replaced = std::make_shared<ReplacedSquareView>(CGRectMake(0, 0, 20, 20));
  replaced->setBackgroundColor(UIColor::redColor());
  // A direct call goes through the replacement as well, which is why the count below is still 0
  // after this and a snapshot.
  replaced->drawRect(CGRectMake(0, 0, 20, 20));
  EXPECT_EQ(snapshotPixel(*replaced, 2, 2), (CGImage::RGBA8{255, 0, 0, 255}));
  EXPECT_EQ(replaced->drawn, 0);
  EXPECT_EQ(snapshotPixel(*view, 2, 2), (CGImage::RGBA8{0, 0, 255, 255})) << "its superclass draws as before";

  // The platform's bars paint their background there, with their (virtual) tint.
  auto bar = std::make_shared<RedTintBar>();
  bar->setFrame(CGRectMake(0, 0, 20, 20));
  // The bar was given no items and no colour, so this red can only be the overridden tint.
  EXPECT_EQ(snapshotPixel(*bar, 10, 10), (CGImage::RGBA8{255, 0, 0, 255}));
}

namespace {
class DisplayCounter : public UIView {
  VELNORIA_OBJECT(DisplayCounter, UIView)
 public:
  int displays = 0;
  // Counts without calling the base class, so each display that reaches the view adds exactly one.
  void displayLayer(const std::shared_ptr<CALayer>&) override { ++displays; }
};
}  // namespace

TEST(ViewDrawing, ADisplayRequestReachesTheViewOnceOnTheNextTurn) {
  TestEnvironment env;
  auto view = std::make_shared<DisplayCounter>();
  view->setNeedsDisplay();
  // A second request before the first is served, made on the layer instead of the view; both must
  // end in a single display.
  view->layer()->setNeedsDisplay();
  EXPECT_TRUE(view->layer()->needsDisplay());
  EXPECT_EQ(view->displays, 0) << "not inside the call";
  env.runUntilIdle();
  EXPECT_EQ(view->displays, 1);
  EXPECT_FALSE(view->layer()->needsDisplay());
  view->setNeedsDisplay();
  // Serves the request on the spot and clears it, so the turn that follows finds nothing left to
  // do.
  view->layer()->displayIfNeeded();
  EXPECT_EQ(view->displays, 2) << "at once when asked";
  env.runUntilIdle();
  EXPECT_EQ(view->displays, 2) << "and not again";
  // A layer with no view behind it: there is nobody to tell, but its request is still served and
  // its flag cleared.
  auto loose = CALayer::layer();
  loose->setNeedsDisplay();
  env.runUntilIdle();
  EXPECT_FALSE(loose->needsDisplay());
}

namespace {
class FrameCounter : public NSObject {
  VELNORIA_OBJECT(FrameCounter, NSObject)
 public:
  std::vector<double> stamps;
  // Stores the link's own timestamp rather than the clock, so the spacing of frames can be checked
  // exactly.
  void onFrame(const std::shared_ptr<CADisplayLink>& link) { stamps.push_back(link->timestamp()); }
  // Registered by name because the display link is given its action as the selector "onFrame:".
  static void registerMethods(platform::MethodTable<FrameCounter>& t) { t.method("onFrame:", &FrameCounter::onFrame); }
};
}  // namespace

TEST(DisplayLinks, AFrameEverySixtiethOfASecondUntilInvalidated) {
  TestEnvironment env;
  auto counter = std::make_shared<FrameCounter>();
  auto link = CADisplayLink::displayLinkWithTargetSelector(counter, "onFrame:");
  env.fastForwardBy(1);
  EXPECT_TRUE(counter->stamps.empty()) << "nothing before it is added";
  const double start = env.now();
  link->addToMainRunLoop();
  // 0.495 * 60 = 29.7, so 29 frames. Stopping between two frames keeps rounding from deciding the
  // count.
  env.fastForwardBy(0.495);
  ASSERT_EQ(counter->stamps.size(), 29u);
  // The first frame comes one interval after the link is added, not at once.
  EXPECT_NEAR(counter->stamps[0], start + 1.0 / 60, 1e-6);
  EXPECT_NEAR(counter->stamps[28] - counter->stamps[27], 1.0 / 60, 1e-6);

  link->setPaused(true);
  env.fastForwardBy(0.5);
  EXPECT_EQ(counter->stamps.size(), 29u) << "paused";
  link->setPaused(false);
  // Frames stay on the grid counted from the start: the clock goes from 0.995 s (59.7 intervals)
  // to 1.095 s (65.7), which takes in frames 60 to 65, six more.
  env.fastForwardBy(0.1);
  EXPECT_EQ(counter->stamps.size(), 35u) << "in the same rhythm again";

  link->invalidate();
  env.fastForwardBy(0.5);
  EXPECT_EQ(counter->stamps.size(), 35u);
  EXPECT_FALSE(link->isValid());
  EXPECT_EQ(env.pendingTaskCount(), 0u) << "the run loop lets an invalidated link go";

  // The link does not keep its target: once the target goes, frames go nowhere.
  std::weak_ptr<FrameCounter> gone;
  {
    auto other = std::make_shared<FrameCounter>();
    gone = other;
    // The link is a temporary, so from here on the run loop is what keeps it, while the counter
    // goes at the end of this scope.
    CADisplayLink::displayLinkWithTargetSelector(other, "onFrame:")->addToMainRunLoop();
  }
  EXPECT_TRUE(gone.expired());
  // Lets several frames fall due with the target gone; the point is that they pass without
  // touching it.
  env.fastForwardBy(0.1);
}

namespace {
class TapTarget : public NSObject {
  VELNORIA_OBJECT(TapTarget, NSObject)
 public:
  std::vector<Id> senders;
  // Keeps the sender itself, so a test can tell whether the action came with the bar item or with
  // the button that shows it.
  void tapped(const Id& sender) { senders.push_back(sender); }
  static void registerMethods(platform::MethodTable<TapTarget>& t) { t.method("tapped:", &TapTarget::tapped); }
};
}  // namespace

TEST(Toolbars, LayOutItemsWithSpacesAndTapTheirButtons) {
  TestEnvironment env;
  auto target = std::make_shared<TapTarget>();
  auto toolbar = std::make_shared<UIToolbar>(CGRectMake(0, 0, 320, 44));
  EXPECT_EQ(toolbar->sizeThatFits(CGSizeZero), CGSizeMake(320, 44));
  auto fixed = UIBarButtonItem::initWithBarButtonSystemItemTargetAction(UIBarButtonSystemItemFixedSpace, nullptr, "");
  fixed->setWidth(10);
  auto flexible = UIBarButtonItem::initWithBarButtonSystemItemTargetAction(UIBarButtonSystemItemFlexibleSpace, nullptr, "");
  auto custom = itemWithView(40, 30);
  auto done = UIBarButtonItem::initWithBarButtonSystemItemTargetAction(UIBarButtonSystemItemDone, target, "tapped:");
  // The null at the end is dropped, which leaves the four items counted below.
  toolbar->setItems({fixed, custom, flexible, done, nullptr});
  toolbar->layoutIfNeeded();
  EXPECT_EQ(toolbar->items().size(), 4u);
  // Spaces take up room but have no view, so asking for one gives null.
  EXPECT_EQ(toolbar->viewForItem(fixed), nullptr);
  EXPECT_EQ(toolbar->viewForItem(flexible), nullptr);
  // The side margin of 12 and the fixed space of 10 put the view at x = 22, and (44 - 30) / 2 = 7
  // centres it in height.
  EXPECT_EQ(custom->customView()->frame(), CGRectMake(12 + 10, 7, 40, 30));
  auto button = std::dynamic_pointer_cast<UIButton>(toolbar->viewForItem(done));
  ASSERT_TRUE(button);
  EXPECT_EQ(button->currentTitle(), "Done");
  EXPECT_DOUBLE_EQ(CGRectGetMaxX(button->frame()), 320 - 12) << "the flexible space takes what is left";
  ASSERT_TRUE(button->simulateTap());
  EXPECT_EQ(target->senders, (std::vector<Id>{done})) << "the item's action, with the item";
  // The description names the custom view by its class and the button by its title, and leaves the
  // two spaces out.
  EXPECT_NE(toolbar->description().find("items = [UIView, 'Done']"), std::string::npos) << toolbar->description();

  toolbar->setBarStyle(UIBarStyleBlack);
  toolbar->setTranslucent(false);
  // The custom view ends at 22 + 40 = 62 and starts 7 down, so the point (200, 2) misses it and
  // shows the bar's background.
  auto dark = snapshotPixel(*toolbar, 200, 2);
  EXPECT_EQ(dark, (CGImage::RGBA8{28, 28, 28, 255})) << "the black style's bar";
  // A tint that is set explicitly takes precedence over the black style, which is still in force.
  toolbar->setBarTintColor(UIColor::greenColor());
  EXPECT_EQ(snapshotPixel(*toolbar, 200, 2), (CGImage::RGBA8{0, 255, 0, 255}));
}

namespace {
// Tab-bar items whose "setTitle:" is replaced in their own class.
class SilentTitleItem : public UITabBarItem {
  VELNORIA_OBJECT(SilentTitleItem, UITabBarItem)
 public:
  using UITabBarItem::UITabBarItem;
  // Takes the new title and drops it, so the title from the constructor is the one that stays.
  void ignore(std::string) {}
  static void registerMethods(platform::MethodTable<SilentTitleItem>& t) { t.method("setTitle:", &SilentTitleItem::ignore); }
};

// Logs both ways a selection shows itself, the setter and the bar's delegate call, in one list so
// that their order can be compared.
class LoggingTabs : public UITabBarController {
  VELNORIA_OBJECT(LoggingTabs, UITabBarController)
 public:
  std::vector<std::string> log;
  void setSelectedViewController(const std::shared_ptr<UIViewController>& vc) override {
    // Reads the title before passing the controller on, so this override must not be called with
    // null.
    log.push_back("select " + vc->title());
    UITabBarController::setSelectedViewController(vc);
  }
  void tabBarDidSelectItem(UITabBar&, const std::shared_ptr<UITabBarItem>& item) override {
    log.push_back("didSelect " + item->title());
  }
};

std::shared_ptr<UIViewController> titled(const std::string& title) {
  auto vc = std::make_shared<UIViewController>();
  vc->setTitle(title);
  return vc;
}
}  // namespace

TEST(TabBars, OneButtonPerItemInEqualSlots) {
  TestEnvironment env;
  auto image = UIImage::imageWithSize(CGSizeMake(30, 30), 1, "plain");
  auto selected = UIImage::imageWithSize(CGSizeMake(30, 30), 1, "selected");
  auto bar = std::make_shared<UITabBar>(CGRectMake(0, 0, 320, 49));
  EXPECT_EQ(bar->sizeThatFits(CGSizeZero), CGSizeMake(320, 49));
  auto first = std::make_shared<UITabBarItem>("One", image, selected);
  auto second = std::make_shared<UITabBarItem>("Two", image, 2);
  auto third = std::make_shared<UITabBarItem>(UITabBarSystemItemSearch, 3);
  // The null is skipped and leaves no gap: three buttons, each 320 / 3 wide, or about 106.67,
  // starting at 0, 106.67 and 213.33.
  bar->setItems({first, second, nullptr, third});
  ASSERT_EQ(bar->subviews().size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    auto button = bar->buttonAtIndex(i);
    EXPECT_STREQ(bar->subviews()[i]->className(), "UITabBarButton");
    EXPECT_EQ(bar->subviews()[i], button);
    EXPECT_NEAR(button->frame().origin.x, 320.0 / 3 * static_cast<double>(i), 1e-9);
    EXPECT_NEAR(button->frame().size.width, 320.0 / 3, 1e-9);
    EXPECT_EQ(button->frame().size.height, 49);
  }
  EXPECT_EQ(bar->buttonAtIndex(1)->titleLabel()->text(), "Two");
  // The system item was given no title and brings its own.
  EXPECT_EQ(bar->buttonAtIndex(2)->titleLabel()->text(), "Search");
  bar->setSelectedItem(first);
  // The selected item shows its second image; the others stay with the plain one.
  EXPECT_EQ(bar->buttonAtIndex(0)->imageView()->image(), selected);
  EXPECT_EQ(bar->buttonAtIndex(1)->imageView()->image(), image);
  bar->setSelectedItem(std::make_shared<UITabBarItem>());
  EXPECT_EQ(bar->selectedItem(), first) << "an item not on the bar";

  // The items are not set again, so the button has to pick up the change from the item itself.
  second->setTitle("Second");
  EXPECT_EQ(bar->buttonAtIndex(1)->titleLabel()->text(), "Second") << "the button follows its item";
  auto silent = std::make_shared<SilentTitleItem>("Kept", nullptr, 0);
  silent->setTitle("Dropped");
  EXPECT_EQ(silent->title(), "Kept") << "the member sends \"setTitle:\" by name";
}

TEST(TabBars, TheControllerShowsTheSelectedTabAboveItsBar) {
  TestEnvironment env;
  auto tabs = std::make_shared<LoggingTabs>();
  auto a = titled("A"), b = titled("B");
  // The repeated a and the null are both dropped, leaving two tabs, and the first becomes the
  // selected one without being asked for.
  tabs->setViewControllersAnimated({a, b, a, nullptr}, false);
  EXPECT_EQ(tabs->viewControllers().size(), 2u);
  EXPECT_EQ(tabs->selectedViewController(), a);
  EXPECT_EQ(tabs->tabBar()->items(), (std::vector<std::shared_ptr<UITabBarItem>>{a->tabBarItem(), b->tabBarItem()}));
  EXPECT_EQ(tabs->tabBar()->delegate(), tabs);
  auto window = std::make_shared<UIWindow>();
  window->setRootViewController(tabs);
  window->makeKeyAndVisible();
  env.runUntilIdle();
  const CGSize screen = UIScreen::mainScreen()->bounds().size;
  // The bar takes the bottom 49 points and the selected view gets the rest above it, so the two do
  // not overlap.
  EXPECT_EQ(tabs->tabBar()->frame(), CGRectMake(0, screen.height - 49, screen.width, 49));
  EXPECT_EQ(a->view()->frame(), CGRectMake(0, 0, screen.width, screen.height - 49));
  EXPECT_EQ(a->view()->superview(), tabs->view());

  // Drops whatever was logged during the set-up, so the list below holds the effects of the tap
  // alone.
  tabs->log.clear();
  // The tap goes through the virtual selection setter, which is how the subclass comes to log it.
  ASSERT_TRUE(tabs->tabBar()->buttonAtIndex(1)->simulateTap());
  EXPECT_EQ(tabs->log, (std::vector<std::string>{"select B", "didSelect B"})) << "selection first, then the delegate";
  EXPECT_EQ(tabs->selectedIndex(), 1u);
  EXPECT_EQ(b->view()->superview(), tabs->view());
  // Only the selected tab's view stays in the tree; the other controller is still in the list, but
  // its view is taken out.
  EXPECT_EQ(a->view()->superview(), nullptr);
  EXPECT_EQ(tabs->tabBar()->selectedItem(), b->tabBarItem());
  EXPECT_EQ(b->appearanceState(), UIViewController::Appearance::Appeared);
  EXPECT_EQ(a->appearanceState(), UIViewController::Appearance::Disappeared);

  tabs->log.clear();
  // With two tabs the valid indexes are 0 and 1, so 2 is just past the end.
  tabs->setSelectedIndex(2);
  tabs->setSelectedViewController(titled("C"));
  EXPECT_EQ(tabs->selectedViewController(), b) << "an index or controller not in the list changes nothing";
  // Now b moves from index 1 to 0 and stays selected: the selection follows the controller, not
  // the position. The dropped a loses its parent.
  tabs->setViewControllersAnimated({b}, false);
  EXPECT_EQ(a->parentViewController(), nullptr);
  EXPECT_EQ(tabs->selectedViewController(), b);
}
