#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/testing/TestEnvironment.h"
#include "platform/ui/UIFinger.h"
#include "platform/ui/UIKit.h"

using platform::testkit::TestEnvironment;

namespace {
// A screen that writes its lifecycle calls to a shared log.
class Screen : public UIViewController {
  VELNORIA_OBJECT(Screen, UIViewController)
 public:
  Screen(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}
  void viewDidLoad() override { log_->push_back(name_ + ".viewDidLoad"); }
  void viewWillAppear(bool) override { log_->push_back(name_ + ".viewWillAppear"); }
  void viewDidAppear(bool) override { log_->push_back(name_ + ".viewDidAppear"); }
  void viewWillDisappear(bool) override { log_->push_back(name_ + ".viewWillDisappear"); }
  void viewDidDisappear(bool) override { log_->push_back(name_ + ".viewDidDisappear"); }
  void onBack() { log_->push_back(name_ + ".onBack"); }
  static void registerMethods(platform::MethodTable<Screen>& t) { t.method("onBack", &Screen::onBack); }

 private:
  std::string name_;
  std::vector<std::string>* log_;
};

struct NavigationFixture : ::testing::Test {
  TestEnvironment env;
  std::vector<std::string> log;
  std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>();
  std::shared_ptr<Screen> root = std::make_shared<Screen>("root", &log);
  std::shared_ptr<UINavigationController> nav = UINavigationController::initWithRootViewController(root);

  void SetUp() override {
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    env.runUntilIdle();
  }
  std::vector<std::string> take() {
    auto out = std::move(log);
    log.clear();
    return out;
  }
};
}  // namespace

TEST_F(NavigationFixture, TheRootAppearsWhenTheWindowShows) {
  EXPECT_EQ(take(), (std::vector<std::string>{"root.viewDidLoad", "root.viewWillAppear", "root.viewDidAppear"}));
  EXPECT_EQ(root->navigationController(), nav);
  EXPECT_EQ(root->view()->window(), window);
  EXPECT_EQ(nav->topViewController(), root);
}

TEST_F(NavigationFixture, APushedControllerBecomesTheTopOneWithItsLifecycleInOrder) {
  take();
  auto detail = std::make_shared<Screen>("detail", &log);
  nav->pushViewControllerAnimated(detail, true);
  EXPECT_EQ(nav->topViewController(), detail) << "at once";
  EXPECT_EQ(detail->navigationController(), nav);
  EXPECT_EQ(take(), (std::vector<std::string>{"detail.viewDidLoad", "root.viewWillDisappear", "detail.viewWillAppear"}));
  env.fastForwardBy(UIViewController::kTransitionDuration - 0.01);
  EXPECT_TRUE(log.empty()) << "the did-calls wait for the transition";
  env.fastForwardBy(0.02);
  EXPECT_EQ(take(), (std::vector<std::string>{"root.viewDidDisappear", "detail.viewDidAppear"}));
  EXPECT_EQ(root->view()->superview(), nullptr) << "the covered screen left the view tree";
  EXPECT_EQ(detail->view()->superview(), nav->view());

  // The bar shows the top item with a back button to the root.
  root->setTitle("主页");
  detail->setTitle("登录");
  auto bar = nav->navigationBar();
  EXPECT_EQ(bar->topItem(), detail->navigationItem());
  EXPECT_TRUE(bar->showsBackButton());
  EXPECT_EQ(bar->backButtonTitle(), "主页");
  EXPECT_TRUE(bar->tapBackButton());
  EXPECT_EQ(nav->topViewController(), root);
  EXPECT_EQ(take(), (std::vector<std::string>{"detail.viewWillDisappear", "root.viewWillAppear"}));
  env.fastForwardBy(1);
  EXPECT_EQ(take(), (std::vector<std::string>{"detail.viewDidDisappear", "root.viewDidAppear"}));
  EXPECT_EQ(detail->navigationController(), nullptr) << "a popped controller leaves the stack";
  EXPECT_EQ(nav->popViewControllerAnimated(true), nullptr) << "the root stays";
}

TEST_F(NavigationFixture, PopToRootTellsOnlyTheVisibleControllersAndRefusesDoublePushes) {
  auto a = std::make_shared<Screen>("a", &log), b = std::make_shared<Screen>("b", &log);
  nav->pushViewControllerAnimated(a, false);
  nav->pushViewControllerAnimated(b, false);
  nav->pushViewControllerAnimated(b, false);  // refused
  env.runUntilIdle();
  EXPECT_EQ(nav->viewControllers().size(), 3u);
  take();
  auto popped = nav->popToRootViewControllerAnimated(false);
  EXPECT_EQ(popped, (std::vector<std::shared_ptr<UIViewController>>{a, b}));
  env.runUntilIdle();
  EXPECT_EQ(take(), (std::vector<std::string>{"b.viewWillDisappear", "root.viewWillAppear", "b.viewDidDisappear",
                                              "root.viewDidAppear"}));
  EXPECT_EQ(a->parentViewController(), nullptr);
  EXPECT_TRUE(nav->popToRootViewControllerAnimated(true).empty());
}

TEST_F(NavigationFixture, PresentAndDismissRunTheirCompletionsAfterTheTransition) {
  take();
  auto modal = std::make_shared<Screen>("modal", &log);
  bool presented = false, dismissed = false;
  root->presentViewControllerAnimatedCompletion(modal, true, [&] { presented = true; });
  EXPECT_EQ(nav->presentedViewController(), modal) << "asked of a child, the container presents";
  EXPECT_EQ(modal->presentingViewController(), nav);
  EXPECT_EQ(nav->visibleViewController(), modal);
  env.fastForwardBy(UIViewController::kTransitionDuration + 0.01);
  EXPECT_TRUE(presented);
  EXPECT_EQ(take(), (std::vector<std::string>{"modal.viewDidLoad", "root.viewWillDisappear", "modal.viewWillAppear",
                                              "root.viewDidDisappear", "modal.viewDidAppear"}));
  EXPECT_EQ(modal->view()->window(), window);
  EXPECT_EQ(nav->view()->superview(), nullptr);

  // A second presentation while one is shown is refused.
  bool second = false;
  root->presentViewControllerAnimatedCompletion(std::make_shared<Screen>("x", &log), false, [&] { second = true; });
  env.fastForwardBy(1);
  EXPECT_FALSE(second);
  take();

  modal->dismissViewControllerAnimatedCompletion(true, [&] { dismissed = true; });
  env.fastForwardBy(0.1);
  EXPECT_FALSE(dismissed);
  env.fastForwardBy(1);
  EXPECT_TRUE(dismissed);
  EXPECT_EQ(take(), (std::vector<std::string>{"modal.viewWillDisappear", "root.viewWillAppear",
                                              "modal.viewDidDisappear", "root.viewDidAppear"}));
  EXPECT_EQ(nav->presentedViewController(), nullptr);
  EXPECT_EQ(nav->view()->window(), window);
}

// Both sides of a presentation or dismissal, and the children of the presenter, tell that it
// runs for as long as a dismissal is refused, and no longer.
TEST_F(NavigationFixture, APresentationOrDismissalUnderWayIsToldOnBothSidesUntilItEnds) {
  auto modal = std::make_shared<Screen>("modal", &log);
  auto underWay = [&] {
    return std::vector<bool>{nav->isInPresentationTransition(), root->isInPresentationTransition(),
                             modal->isInPresentationTransition()};
  };
  const std::vector<bool> all{true, true, true}, none{false, false, false};
  EXPECT_EQ(underWay(), none);
  ASSERT_TRUE(root->presentViewControllerAnimatedCompletion(modal, true, nullptr));
  EXPECT_EQ(underWay(), all);
  env.fastForwardBy(UIViewController::kTransitionDuration / 2);
  EXPECT_EQ(underWay(), all);
  EXPECT_FALSE(modal->dismissViewControllerAnimatedCompletion(true, nullptr)) << "refused while it runs";
  env.fastForwardBy(UIViewController::kTransitionDuration);
  EXPECT_EQ(underWay(), none);

  ASSERT_TRUE(modal->dismissViewControllerAnimatedCompletion(true, nullptr));
  EXPECT_EQ(underWay(), all);
  env.fastForwardBy(UIViewController::kTransitionDuration + 0.01);
  EXPECT_EQ(underWay(), none);

  // Without animation: until the next turn of the main queue.
  ASSERT_TRUE(root->presentViewControllerAnimatedCompletion(modal, false, nullptr));
  EXPECT_EQ(underWay(), all);
  env.runUntilIdle();
  EXPECT_EQ(underWay(), none);
}

TEST_F(NavigationFixture, BarItemsBarVisibilityAndAppearance) {
  auto back = std::make_shared<UIButton>(CGRectMake(0, 0, 30, 30));
  back->addTargetActionForControlEvents(root, "onBack", UIControlEventTouchUpInside);
  root->navigationItem()->setLeftBarButtonItem(UIBarButtonItem::initWithCustomView(back));
  auto right = UIBarButtonItem::initWithTitleStyleTargetAction("注册", UIBarButtonItemStylePlain, root, "onBack");
  root->navigationItem()->setRightBarButtonItem(right);
  take();
  EXPECT_TRUE(right->tap());
  EXPECT_TRUE(root->navigationItem()->leftBarButtonItem()->tap());
  EXPECT_EQ(take(), (std::vector<std::string>{"root.onBack", "root.onBack"}));
  right->setEnabled(false);
  EXPECT_FALSE(right->tap());
  EXPECT_EQ(back->superview(), nav->navigationBar()) << "a custom view stands on the bar";
  EXPECT_NE(nav->navigationBar()->description().find("right = ['注册' (disabled)]"), std::string::npos);

  nav->setNavigationBarHidden(true);
  EXPECT_TRUE(nav->navigationBar()->isHidden());
  EXPECT_FALSE(back->canReceiveTouches());

  // New bars take the process-wide appearance.
  UINavigationBar::appearance()->setTintColor(UIColor::whiteColor());
  UINavigationBar::appearance()->setTitleTextAttributes(
      {{NSFontAttributeName, UIFont::systemFontOfSize(18)}, {NSForegroundColorAttributeName, UIColor::whiteColor()}});
  auto other = UINavigationController::initWithRootViewController(std::make_shared<UIViewController>());
  EXPECT_TRUE(other->navigationBar()->tintColor()->isEqual(UIColor::whiteColor().get()));
  EXPECT_EQ(other->navigationBar()->titleTextAttributes().size(), 2u);
  EXPECT_EQ(other->navigationBar()->frame(), CGRectMake(0, 20, 375, 44));
  UINavigationBar::appearance()->setTintColor(nullptr);
  UINavigationBar::appearance()->setTitleTextAttributes({});
}

// A back tapped within a push's transition (a quick second tap): the screen below comes back in
// front of the pushed one at once, and the popped screen, which goes when the pop's own transition
// ends, takes no tap meanwhile, even where the screen in front does not reach (the root here lies
// below the bar; the popped screen has a button beside the status bar).
TEST_F(NavigationFixture, APopWithinAPushsTransitionShowsTheNewTopAtOnceAndThePoppedScreenTakesNoTap) {
  root->setEdgesForExtendedLayout(UIRectEdgeNone);
  const struct {
    const char* way;
    std::function<void(UINavigationController&)> pop;
  } ways[] = {
      {"the bar's back button", [](UINavigationController& n) { EXPECT_TRUE(n.navigationBar()->tapBackButton()); }},
      {"an animated pop", [](UINavigationController& n) { EXPECT_TRUE(n.popViewControllerAnimated(true)); }},
      {"a pop to the root", [](UINavigationController& n) { EXPECT_EQ(n.popToRootViewControllerAnimated(true).size(), 1u); }},
      {"a pop without animation", [](UINavigationController& n) { EXPECT_TRUE(n.popViewControllerAnimated(false)); }},
  };
  for (const auto& w : ways) {
    SCOPED_TRACE(w.way);
    auto detail = std::make_shared<Screen>("detail", &log);
    auto button = std::make_shared<UIButton>(CGRectMake(0, 0, 60, 20));
    button->addTargetActionForControlEvents(detail, "onBack", UIControlEventTouchUpInside);
    detail->view()->addSubview(button);
    nav->pushViewControllerAnimated(detail, true);
    env.fastForwardBy(UIViewController::kTransitionDuration / 2);
    take();

    w.pop(*nav);
    take();
    EXPECT_EQ(nav->topViewController(), root);
    const auto& views = nav->view()->subviews();
    ASSERT_GE(views.size(), 2u);
    EXPECT_EQ(views.back(), nav->navigationBar());
    EXPECT_EQ(views[views.size() - 2], root->view()) << "the new top, just below the bar, at once";
    const CGRect whole = nav->view()->bounds();
    EXPECT_EQ(root->view()->frame(), CGRectMake(0, 64, whole.size.width, whole.size.height - 64));
    EXPECT_EQ(detail->view()->superview(), nav->view()) << "the popped screen goes at the end of the pop";
    auto centre = platform::ui::tapAtScreenPoint({187, 300});
    ASSERT_TRUE(centre.hit);
    EXPECT_TRUE(centre.hit->isDescendantOfView(root->view().get())) << "a finger lands on the new top";
    EXPECT_NE(platform::ui::tapAtScreenPoint({30, 10}).answered, button);
    EXPECT_TRUE(log.empty()) << "the popped screen's button answered nothing";

    env.fastForwardBy(1);
    EXPECT_EQ(take(), (std::vector<std::string>{"detail.viewDidDisappear", "root.viewDidAppear"}));
    EXPECT_EQ(detail->view()->superview(), nullptr);
    EXPECT_EQ(detail->parentViewController(), nullptr);
    EXPECT_EQ(views[views.size() - 2], root->view());
    EXPECT_TRUE(detail->view()->isUserInteractionEnabled()) << "whole again, should it be pushed once more";
  }
}

TEST(UIViewControllerViews, TheViewLoadsOnceAndFillsTheScreen) {
  std::vector<std::string> log;
  auto vc = std::make_shared<Screen>("s", &log);
  EXPECT_FALSE(vc->isViewLoaded());
  auto v = vc->view();
  EXPECT_EQ(vc->view(), v);
  EXPECT_EQ(log, (std::vector<std::string>{"s.viewDidLoad"}));
  EXPECT_EQ(v->frame(), UIScreen::mainScreen()->bounds());
  EXPECT_EQ(v->viewController(), vc);
  EXPECT_EQ(v->nextResponder(), vc);
  vc->setTitle("关于墨桥");
  EXPECT_EQ(vc->navigationItem()->title(), "关于墨桥");
}
