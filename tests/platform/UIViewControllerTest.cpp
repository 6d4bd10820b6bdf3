#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/testing/TestEnvironment.h"
#include "platform/ui/ScreenChanges.h"
#include "platform/ui/UIFinger.h"
#include "platform/ui/UIKit.h"
#include "tests/support/ScopedSettings.h"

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

namespace {
// The colour a snapshot of the screen shows at a point.
CGImage::RGBA8 screenColourAt(CGPoint p) {
  const CGSize size = UIScreen::mainScreen()->bounds().size;
  UIGraphicsBeginImageContextWithOptions(size, true, 1);
  UIApplication::sharedApplication()->drawScreenInContext(*UIGraphicsGetCurrentContext());
  auto picture = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return picture->CGImage()->pixelAt(static_cast<std::size_t>(p.x), static_cast<std::size_t>(p.y));
}

std::string colourName(CGImage::RGBA8 c) {
  if (c.r > 200 && c.g < 50 && c.b < 50) return "the presenter's red";
  if (c.g > 200 && c.r < 50 && c.b < 50) return "the presented screen's green";
  return "rgb " + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}
}  // namespace

// A presentation and a dismissal are drawn as a push and a pop are: from the first frame the
// picture shows the screen that will stand at rest (the presented one, then the presenter
// again), and the screen leaving stays in the window under it until the transition ends. So the
// picture agrees with what the screen's appearance says is on it. Full screen, and a form sheet
// on a pad (its presenter stays on the screen throughout).
TEST(PresentationPictures, FromTheFirstFrameThePictureShowsTheScreenThatWillStand) {
  for (const bool pad : {false, true}) {
    SCOPED_TRACE(pad ? "a form sheet on a pad" : "full screen");
    TestEnvironment env;
    testsupport::ScopedSettings settings;
    if (pad) settings.set("VELNORIA_DEVICE_IDIOM", "pad");
    auto window = std::make_shared<UIWindow>();
    window->setBackgroundColor(UIColor::blueColor());
    auto presenter = std::make_shared<UIViewController>(), presented = std::make_shared<UIViewController>();
    presenter->view()->setBackgroundColor(UIColor::redColor());
    presented->view()->setBackgroundColor(UIColor::greenColor());
    if (pad) presented->setModalPresentationStyle(UIModalPresentationFormSheet);
    window->setRootViewController(presenter);
    window->makeKeyAndVisible();
    env.runUntilIdle();
    const CGRect screen = UIScreen::mainScreen()->bounds();
    const CGPoint middle = CGPointMake(CGRectGetMidX(screen), CGRectGetMidY(screen));
    const std::string red = colourName({255, 0, 0, 255}), green = colourName({0, 255, 0, 255});
    // The screen drawn at `middle`, and whether the other side's view is still in the window.
    auto moment = [&](const std::shared_ptr<UIViewController>& other) {
      return colourName(screenColourAt(middle)) + (other->view()->window() ? ", the other still in the window" : "");
    };
    const std::string presenterStays = pad ? ", the other still in the window" : "";

    ASSERT_TRUE(presenter->presentViewControllerAnimatedCompletion(presented, true, nullptr));
    EXPECT_EQ(moment(presenter), green + ", the other still in the window") << "at once";
    env.fastForwardBy(UIViewController::kTransitionDuration / 2);
    EXPECT_EQ(moment(presenter), green + ", the other still in the window") << "halfway";
    env.fastForwardBy(UIViewController::kTransitionDuration);
    EXPECT_EQ(moment(presenter), green + presenterStays) << "at rest";

    ASSERT_TRUE(presented->dismissViewControllerAnimatedCompletion(true, nullptr));
    EXPECT_EQ(moment(presented), red + ", the other still in the window") << "at once";
    env.fastForwardBy(UIViewController::kTransitionDuration / 2);
    EXPECT_EQ(moment(presented), red + ", the other still in the window") << "halfway";
    env.fastForwardBy(UIViewController::kTransitionDuration);
    EXPECT_EQ(moment(presented), red) << "at rest";
  }
}

namespace {
// The window's step shows it when it is hidden and hides it when it is shown; the tab bar's
// selects the other tab.
enum class Step { Push, Pop, Present, Dismiss, Tab, Window };

const char* stepName(Step s) {
  switch (s) {
    case Step::Push: return "push";
    case Step::Pop: return "pop";
    case Step::Present: return "presentation";
    case Step::Dismiss: return "dismissal";
    case Step::Tab: return "tab's selection";
    case Step::Window: return "window's showing or hiding";
  }
  return "?";
}

// Whether each screen's calls pair up: a will is followed by its did, or by the opposite will
// where the move turned back, and nothing is left open. Empty when they do, else what went wrong.
std::string unpairedCalls(const std::vector<std::string>& log, const std::string& name) {
  std::string open;
  for (const auto& entry : log) {
    if (entry.rfind(name + ".", 0) != 0) continue;
    const std::string call = entry.substr(name.size() + 1);
    if (call == "viewWillAppear" || call == "viewWillDisappear") {
      if (open == call) return name + ": " + call + " twice";
      open = call;
    } else if (call == "viewDidAppear" || call == "viewDidDisappear") {
      const std::string will = call == "viewDidAppear" ? "viewWillAppear" : "viewWillDisappear";
      if (open != will) return name + ": " + call + " without " + will;
      open.clear();
    }
  }
  return open.empty() ? std::string() : name + ": " + open + " never ended";
}

// Where an animated move's did may come: at its transition's end, or within a later step that
// ends it early (a pop asked during a push ends the push first).
struct DidTimes {
  TestEnvironment* env = nullptr;
  bool inStep = false;
  std::vector<std::string> early;  // the dids heard before their transitions had run
};

// A screen that also notes an animated did heard outside a step before its move's transition
// could have run, from its latest will.
class TimedScreen : public Screen {
  VELNORIA_OBJECT(TimedScreen, Screen)
 public:
  TimedScreen(std::string name, std::vector<std::string>* log, DidTimes* times)
      : Screen(name, log), name_(std::move(name)), times_(times) {}
  void viewWillAppear(bool animated) override {
    Screen::viewWillAppear(animated);
    will_ = times_->env->now();
  }
  void viewWillDisappear(bool animated) override {
    Screen::viewWillDisappear(animated);
    will_ = times_->env->now();
  }
  void viewDidAppear(bool animated) override {
    Screen::viewDidAppear(animated);
    check(animated, "viewDidAppear");
  }
  void viewDidDisappear(bool animated) override {
    Screen::viewDidDisappear(animated);
    check(animated, "viewDidDisappear");
  }

 private:
  void check(bool animated, const char* call) {
    const double after = times_->env->now() - will_;
    if (animated && !times_->inStep && after < UIViewController::kTransitionDuration - 1e-6)
      times_->early.push_back(name_ + "." + call + " " + std::to_string(after) + " s after its will");
  }
  std::string name_;
  DidTimes* times_;
  double will_ = 0;
};
}  // namespace

// Every ordered pair of push, pop, presentation, dismissal, a tab's selection and the window's
// showing or hiding, the second asked while the first runs (halfway through an animated one, at
// once after the others, before the window's queued end), on a stack of three screens (with one
// presented where a dismissal needs it) at the window's root or in a tab bar controller there.
// Afterwards no screen is left on its way in or out, each will has had its did (or turned back),
// no animated move ended before its transition did unless a later step ended it, the screen on
// top has appeared and every other one disappeared, popped ones included, and all of them when
// the window is hidden. Where the platform refuses the second step, it says so.
TEST(AppearanceTransitions, EveryPairOfStepsLeavesEachScreenAppearedOrDisappearedWithItsCallsPaired) {
  const Step steps[] = {Step::Push, Step::Pop, Step::Present, Step::Dismiss, Step::Tab, Step::Window};
  auto modal = [](Step s) { return s == Step::Present || s == Step::Dismiss; };
  auto animated = [](Step s) { return s != Step::Tab && s != Step::Window; };
  for (const bool inTabs : {false, true})
    for (Step first : steps)
      for (Step second : steps) {
        if (!inTabs && (first == Step::Tab || second == Step::Tab)) continue;
        SCOPED_TRACE(std::string(stepName(second)) + " during a " + stepName(first) +
                     (inTabs ? ", in a tab bar controller" : ""));
        TestEnvironment env;
        std::vector<std::string> log;
        DidTimes times;
        times.env = &env;
        auto screen = [&](const char* name) { return std::make_shared<TimedScreen>(name, &log, &times); };
        auto window = std::make_shared<UIWindow>();
        auto root = screen("root"), a = screen("a"), b = screen("b"), c = screen("c"), d = screen("d");
        auto m = screen("m"), m2 = screen("m2"), t = screen("t");
        const std::vector<std::pair<std::string, std::shared_ptr<UIViewController>>> screens{
            {"root", root}, {"a", a}, {"b", b}, {"c", c}, {"d", d}, {"m", m}, {"m2", m2}, {"t", t}};
        auto nav = UINavigationController::initWithRootViewController(root);
        nav->pushViewControllerAnimated(a, false);
        nav->pushViewControllerAnimated(d, false);
        std::shared_ptr<UITabBarController> tabs;
        if (inTabs) {
          tabs = std::make_shared<UITabBarController>();
          tabs->setViewControllersAnimated({nav, t}, false);
        }
        window->setRootViewController(tabs ? std::shared_ptr<UIViewController>(tabs) : nav);
        // The window's step as the first one shows the window, as an application's start does.
        if (first != Step::Window) window->makeKeyAndVisible();
        env.runUntilIdle();
        if (first == Step::Dismiss || (second == Step::Dismiss && !modal(first))) {
          ASSERT_TRUE(a->presentViewControllerAnimatedCompletion(m, false, nullptr));
          env.runUntilIdle();
        }
        log.clear();
        std::vector<std::string> refusals;
        const auto token = platform::ui::observeScreenChanges([&](const platform::ui::ScreenChange& change) {
          if (change.kind == platform::ui::ScreenChangeKind::Refused) refusals.push_back(change.refusal);
        });
        // A step as the application asks it: a push shows b (c when b is pushed already); a
        // presentation shows m (m2 while m is up); the dismissal is m's own.
        auto run = [&](Step step) {
          times.inStep = true;
          switch (step) {
            case Step::Push: nav->pushViewControllerAnimated(nav->topViewController() == b ? c : b, true); break;
            case Step::Pop: nav->popViewControllerAnimated(true); break;
            case Step::Present: root->presentViewControllerAnimatedCompletion(nav->presentedViewController() ? m2 : m, true, nullptr); break;
            case Step::Dismiss: m->dismissViewControllerAnimatedCompletion(true, nullptr); break;
            case Step::Tab: tabs->setSelectedIndex(tabs->selectedIndex() == 0 ? 1 : 0); break;
            case Step::Window: window->setHidden(!window->isHidden()); break;
          }
          times.inStep = false;
        };
        run(first);
        if (animated(first)) env.fastForwardBy(UIViewController::kTransitionDuration / 2);
        run(second);
        env.fastForwardBy(3);
        platform::ui::stopObservingScreenChanges(token);

        // The platform refuses a presentation or dismissal while another one runs, and only that.
        EXPECT_EQ(refusals.size(), modal(first) && modal(second) ? 1u : 0u) << (refusals.empty() ? "" : refusals.front());
        const auto presented = nav->presentedViewController();
        const bool navSelected = !tabs || tabs->selectedViewController() == nav;
        std::shared_ptr<UIViewController> shown;
        if (!window->isHidden()) shown = presented ? presented : navSelected ? nav->topViewController() : t;
        for (const auto& [name, screen] : screens) {
          EXPECT_EQ(unpairedCalls(log, name), "");
          EXPECT_EQ(screen->appearanceState() == UIViewController::Appearance::Appeared, screen == shown) << name;
          EXPECT_EQ(screen->appearanceState() == UIViewController::Appearance::Disappeared, screen != shown) << name;
        }
        EXPECT_EQ(times.early, std::vector<std::string>{});
        const auto state = [](bool appeared) {
          return appeared ? UIViewController::Appearance::Appeared : UIViewController::Appearance::Disappeared;
        };
        const bool containersShown = !window->isHidden() && !presented;
        EXPECT_EQ(nav->appearanceState(), state(containersShown && navSelected));
        if (tabs) {
          EXPECT_EQ(tabs->appearanceState(), state(containersShown));
        }
      }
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
