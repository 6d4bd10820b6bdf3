// The console's touch commands against a window of the platform's own views, the clock moving as
// each command asks: touches while a screen is being presented, dismissed or pushed, and a swipe
// at the end of a list while a toast comes or goes.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "main/console/TouchCommands.h"
#include "platform/core/Dispatch.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/ui/UIKit.h"

using platform::testkit::TestEnvironment;

namespace {

struct TouchScreen : ::testing::Test {
  TestEnvironment env;
  std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
  std::shared_ptr<UIViewController> root = std::make_shared<UIViewController>();
  double waited = 0;  // the seconds the last command moved the clock
  bool looping = false;  // whether presentWithoutEnd goes on
  std::function<void()> present, dismiss;

  void SetUp() override {
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    env.runUntilIdle();
  }
  void TearDown() override { window->setHidden(true); }

  // Runs a touch command as the console does, the clock moving as it asks.
  velnoria::TouchReply run(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    waited = 0;
    for (const auto& c : velnoria::touchCommands())
      if (c.name == words[0]) {
        const std::string rest = words.size() > 1 ? line.substr(line.find(words[1])) : "";
        return c.run(words, rest, [this](double seconds) {
          waited += seconds;
          env.fastForwardBy(seconds);
        });
      }
    ADD_FAILURE() << "no command " << line;
    return {};
  }

  // Presents the screen over the root in a transition that does not end while `looping` holds:
  // each presentation's end dismisses it, each dismissal's end presents it again.
  void presentWithoutEnd(const std::shared_ptr<UIViewController>& presented) {
    looping = true;
    present = [this, presented] {
      if (looping) root->presentViewControllerAnimatedCompletion(presented, true, [this] { dismiss(); });
    };
    dismiss = [this, presented] {
      if (looping) presented->dismissViewControllerAnimatedCompletion(true, [this] { present(); });
    };
    present();
  }
};

// A screen presented over the root: a navigation controller holding one screen, as the developer
// menu is.
std::shared_ptr<UINavigationController> menu() {
  return UINavigationController::initWithRootViewController(std::make_shared<UIViewController>());
}

// The developer menu's screen: its bar's "Close" (an item the bar draws) dismisses it, animated.
class ClosingScreen : public UIViewController {
  VELNORIA_OBJECT(ClosingScreen, UIViewController)
 public:
  static void registerMethods(platform::MethodTable<ClosingScreen>& t) { t.method("close", &ClosingScreen::close); }
  void viewDidLoad() override {
    navigationItem()->setLeftBarButtonItem(
        UIBarButtonItem::initWithTitleStyleTargetAction("Close", UIBarButtonItemStylePlain, self(), "close"));
  }
  void close() { dismissViewControllerAnimatedCompletion(true, nullptr); }
};

std::shared_ptr<UINavigationController> closingMenu() {
  return UINavigationController::initWithRootViewController(std::make_shared<ClosingScreen>());
}

// A push as the application's navigation controllers make it: the new screen slides in from the
// right over the transition's duration, and the push ends when the slide does (unless told not
// to end).
class Slide : public NSObject, public UIViewControllerAnimatedTransitioning {
  VELNORIA_OBJECT(Slide, NSObject)
 public:
  bool ends = true;
  std::shared_ptr<UIViewControllerContextTransitioning> context;

  double transitionDuration(const std::shared_ptr<UIViewControllerContextTransitioning>&) override {
    return UIViewController::kTransitionDuration;
  }
  void animateTransition(const std::shared_ptr<UIViewControllerContextTransitioning>& ctx) override {
    context = ctx;
    auto to = ctx->viewControllerForKey(UITransitionContextToViewControllerKey);
    const CGRect final = ctx->finalFrameForViewController(to);
    to->view()->setFrame(CGRectOffset(final, final.size.width, 0));
    ctx->containerView()->insertSubviewAtIndex(to->view(), 1);
    UIView::animateWithDurationDelayOptionsAnimationsCompletion(
        UIViewController::kTransitionDuration, 0, UIViewAnimationOptionCurveLinear, [&] { to->view()->setFrame(final); },
        [this, ctx](bool) {
          if (ends) ctx->completeTransition(true);
        });
  }
};

class Sliding : public NSObject, public UINavigationControllerDelegate {
  VELNORIA_OBJECT(Sliding, NSObject)
 public:
  std::shared_ptr<Slide> slide = std::make_shared<Slide>();
  std::shared_ptr<UIViewControllerAnimatedTransitioning> navigationControllerAnimationControllerForOperationFromViewControllerToViewController(
      UINavigationController&, UINavigationControllerOperation, const std::shared_ptr<UIViewController>&,
      const std::shared_ptr<UIViewController>&) override {
    return slide;
  }
};

// A page as the about page is: a scroll area under the navigation bar (its content moved below the
// bar once the push has ended) holding a label, with nothing to scroll.
class Page : public UIViewController {
  VELNORIA_OBJECT(Page, UIViewController)
 public:
  std::shared_ptr<UIScrollView> area = std::make_shared<UIScrollView>(CGRectMake(0, 0, 320, 480));
  void viewDidLoad() override {
    auto label = std::make_shared<UILabel>(CGRectMake(30, 200, 40, 52));
    label->setText("版本");
    area->addSubview(label);
    view()->addSubview(area);
  }
};

// `back` while a presentation runs lets it end, then dismisses the presented screen for real;
// while a dismissal runs, what is left to go back from is judged once it has ended.
TEST_F(TouchScreen, BackLetsAPresentationUnderWayEndThenDismisses) {
  const double transition = UIViewController::kTransitionDuration;
  struct Moment {
    const char* what;
    std::function<void(const std::shared_ptr<UINavigationController>&)> before;
    bool ok;
    std::string says;
    double waitsAtMost;  // the clock's move, the dismissal's wait included
  };
  const std::vector<Moment> moments = {
      {"asked as the presentation begins", [&](auto& m) { root->presentViewControllerAnimatedCompletion(m, true, nullptr); },
       true, "dismissed UINavigationController", transition + 0.06 + platform::ui::kDecelerationSeconds},
      {"half way through the presentation",
       [&](auto& m) {
         root->presentViewControllerAnimatedCompletion(m, true, nullptr);
         env.fastForwardBy(transition / 2);
       },
       true, "dismissed UINavigationController", transition / 2 + 0.06 + platform::ui::kDecelerationSeconds},
      {"after the presentation has ended",
       [&](auto& m) {
         root->presentViewControllerAnimatedCompletion(m, true, nullptr);
         env.fastForwardBy(1);
       },
       true, "dismissed UINavigationController", platform::ui::kDecelerationSeconds},
      {"before a presentation without animation has had its turn",
       [&](auto& m) { root->presentViewControllerAnimatedCompletion(m, false, nullptr); }, true,
       "dismissed UINavigationController", 0.06 + platform::ui::kDecelerationSeconds},
      {"while the presented screen is being dismissed",
       [&](auto& m) {
         root->presentViewControllerAnimatedCompletion(m, true, nullptr);
         env.fastForwardBy(1);
         m->dismissViewControllerAnimatedCompletion(true, nullptr);
       },
       false, "nothing to go back from: UIViewController is the first screen", transition + 0.06},
      {"with nothing presented", [](auto&) {}, false, "nothing to go back from: UIViewController is the first screen", 0},
  };
  for (const Moment& m : moments) {
    SCOPED_TRACE(m.what);
    auto presented = menu();
    m.before(presented);
    const velnoria::TouchReply reply = run("back");
    EXPECT_EQ(reply.ok, m.ok) << reply.text;
    EXPECT_EQ(reply.text, m.says);
    EXPECT_LE(waited, m.waitsAtMost);
    // Whatever it answered, nothing is presented any more and the root is back on the window.
    EXPECT_EQ(root->presentedViewController().get(), nullptr);
    EXPECT_EQ(presented->view()->window().get(), nullptr);
    EXPECT_EQ(root->view()->window().get(), window.get());
    EXPECT_EQ(root->appearanceState(), UIViewController::Appearance::Appeared);
    env.fastForwardBy(1);
  }
}

// A screen that a transition never leaves (each presentation's end dismisses it, each
// dismissal's end presents it again) is refused by name once the bound has passed, and `back`
// moves the clock no further.
TEST_F(TouchScreen, BackGivesUpOnATransitionThatStillRunsAtItsBound) {
  auto presented = menu();
  presentWithoutEnd(presented);
  const velnoria::TouchReply reply = run("back");
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.text, "UINavigationController is still being presented or dismissed after 1.4 s: nothing to go back from yet");
  EXPECT_NEAR(waited, 1.4, 1e-9);
  // Once the loop has stopped, the screen is dismissed as usual.
  looping = false;
  env.fastForwardBy(1);
  if (!root->presentedViewController()) {
    ASSERT_TRUE(root->presentViewControllerAnimatedCompletion(presented, true, nullptr));
  }
  const velnoria::TouchReply later = run("back");
  EXPECT_TRUE(later.ok) << later.text;
  EXPECT_EQ(root->presentedViewController().get(), nullptr);
}

// A touch asked while a screen is being presented or dismissed lets the transition end first, then
// touches the screen as it stands: the menu's Close dismisses the menu for real, and a button of
// the screen below is reached once the menu's dismissal has ended.
TEST_F(TouchScreen, ATouchLetsAPresentationOrDismissalUnderWayEndThenTouches) {
  const double transition = UIViewController::kTransitionDuration;
  auto button = std::make_shared<UIButton>(CGRectMake(100, 200, 120, 40));
  button->setTitleForState("立即试用", UIControlStateNormal);
  int pressed = 0;
  button->addBlockForControlEvents([&](UIControl&) { ++pressed; }, UIControlEventTouchUpInside);
  root->view()->addSubview(button);
  struct Moment {
    const char* what;
    double into;  // how far the presentation has gone when the tap comes
  };
  for (const Moment& m : std::vector<Moment>{{"as the presentation begins", 0}, {"half way through it", transition / 2}}) {
    SCOPED_TRACE(m.what);
    auto presented = closingMenu();
    ASSERT_TRUE(root->presentViewControllerAnimatedCompletion(presented, true, nullptr));
    env.fastForwardBy(m.into);
    const velnoria::TouchReply reply = run("tap Close");
    EXPECT_TRUE(reply.ok) << reply.text;
    EXPECT_EQ(reply.text, "tapped Close");
    EXPECT_LE(waited, transition - m.into + 0.06);
    env.fastForwardBy(1);
    EXPECT_EQ(root->presentedViewController().get(), nullptr) << "the menu is dismissed";
    EXPECT_EQ(presented->view()->window().get(), nullptr);
  }

  // While the menu is being dismissed, the button below is tapped once the dismissal has ended.
  auto presented = closingMenu();
  ASSERT_TRUE(root->presentViewControllerAnimatedCompletion(presented, true, nullptr));
  env.fastForwardBy(1);
  ASSERT_TRUE(presented->dismissViewControllerAnimatedCompletion(true, nullptr));
  const velnoria::TouchReply reply = run("tap 立即试用");
  EXPECT_TRUE(reply.ok) << reply.text;
  EXPECT_EQ(pressed, 1);
  EXPECT_EQ(root->presentedViewController().get(), nullptr);
}

// Every touch gives up on a transition that still runs after 1.4 s of the clock, names it and
// touches nothing: a presentation that never ends (each one's end dismisses the screen, each
// dismissal's end presents it again) and a push whose slide never ends.
TEST_F(TouchScreen, EveryTouchGivesUpOnATransitionThatStillRunsAtItsBoundAndNamesIt) {
  auto button = std::make_shared<UIButton>(CGRectMake(100, 200, 120, 40));
  button->setTitleForState("立即试用", UIControlStateNormal);
  int pressed = 0;
  button->addBlockForControlEvents([&](UIControl&) { ++pressed; }, UIControlEventTouchUpInside);
  struct Touch {
    std::string line, notDone;
  };
  const std::vector<Touch> touches = {
      {"tap 立即试用", "nothing tapped"},   {"tap 160,220", "nothing tapped"},
      {"swipe up", "nothing swiped"},       {"drag 160,400 160,100", "nothing dragged"},
      {"scroll 160,240 0,10", "nothing scrolled"}, {"back", "nothing to go back from yet"},
  };
  auto refusedAll = [&](const std::string& running) {
    for (const Touch& t : touches) {
      SCOPED_TRACE(t.line);
      const velnoria::TouchReply reply = run(t.line);
      EXPECT_FALSE(reply.ok);
      EXPECT_EQ(reply.text, running + " after 1.4 s: " + t.notDone);
      EXPECT_NEAR(waited, 1.4, 1e-9);
      EXPECT_EQ(pressed, 0);
    }
  };

  {
    SCOPED_TRACE("a presentation that never ends");
    auto presented = menu();
    presented->topViewController()->view()->addSubview(button);
    presentWithoutEnd(presented);
    refusedAll("UINavigationController is still being presented or dismissed");
    looping = false;
    env.fastForwardBy(1);
    if (root->presentedViewController()) presented->dismissViewControllerAnimatedCompletion(false, nullptr);
    env.runUntilIdle();
  }
  {
    SCOPED_TRACE("a push that never ends");
    auto nav = menu();
    auto sliding = std::make_shared<Sliding>();
    sliding->slide->ends = false;
    nav->setDelegate(sliding);
    window->setRootViewController(nav);
    env.runUntilIdle();
    auto page = std::make_shared<Page>();
    page->view()->addSubview(button);
    nav->pushViewControllerAnimated(page, true);
    refusedAll("Page is still being pushed or popped");
    sliding->slide->context->completeTransition(true);
    env.runUntilIdle();
    EXPECT_EQ(run("tap 立即试用").text, "tapped 立即试用") << "once the push has ended";
    EXPECT_EQ(pressed, 1);
  }
}

// A swipe asked while a page is being pushed lands once the push has ended, where the page then
// stands: the page's area, moved below the bar at the push's end, has nothing to scroll, so both
// swipes up are refused and each leaves the area at its rest below the bar.
TEST_F(TouchScreen, ASwipeDuringAPushLandsWhereThePushLeavesThePageAndChangesNothingWhenRefused) {
  auto nav = menu();
  auto sliding = std::make_shared<Sliding>();
  nav->setDelegate(sliding);
  window->setRootViewController(nav);
  env.runUntilIdle();
  auto page = std::make_shared<Page>();
  nav->pushViewControllerAnimated(page, true);
  const CGPoint rest{0, -64};  // below the status bar and the navigation bar
  for (int swipe = 1; swipe <= 2; ++swipe) {
    SCOPED_TRACE(swipe);
    const velnoria::TouchReply reply = run("swipe up 版本");
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.text, "the swipe up at 50,290 moved nothing");
    EXPECT_EQ(page->area->contentOffset(), rest);
    env.fastForwardBy(1);
    EXPECT_EQ(page->area->contentOffset(), rest);
  }
}

// A list at its end: a swipe that pushes it further only bounces, and is refused whatever a toast
// does while the swipe waits for the list to settle (comes, goes or stays); a swipe the other way
// moves the list whatever the toast does.
TEST_F(TouchScreen, ASwipeThatMovesNothingIsRefusedWhateverAToastDoesMeanwhile) {
  auto list = std::make_shared<UIScrollView>(CGRectMake(0, 0, 320, 480));
  list->setContentSize(CGSizeMake(320, 2000));
  root->view()->addSubview(list);
  const CGPoint end{0, 2000 - 480};
  // As the application's toasts: a half-second fade in, a second shown, a half-second fade out,
  // then taken off.
  auto toast = [&] {
    auto t = std::make_shared<ToastView>(nullptr, "登录成功，您是非会员");
    t->setCenter(CGPointMake(160, 400));
    window->addSubview(t);
    std::weak_ptr<ToastView> weak = t;
    t->presentWithDurationSpeedInViewCompletion(1.0, 0.5, window, [weak] {
      if (auto me = weak.lock()) me->removeFromSuperview();
    });
  };
  struct Case {
    const char* what;
    std::function<void()> before;
  };
  // The swipe waits 0.65 s on the clock; the toast fades in over its first 0.5 s, shows until
  // 1.5 s, fades out and is taken off at 2 s.
  const std::vector<Case> cases = {
      {"no toast", [] {}},
      {"a toast whose fade-in ends meanwhile",
       [&] {
         toast();
         env.fastForwardBy(0.1);
       }},
      {"a toast put up meanwhile", [&] { platform::DispatchQueue::main().after(0.2, [&] { toast(); }); }},
      {"a toast shown throughout",
       [&] {
         toast();
         env.fastForwardBy(0.7);
       }},
      {"a toast taken off meanwhile",
       [&] {
         toast();
         env.fastForwardBy(1.6);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    list->setContentOffset(end);
    c.before();
    const velnoria::TouchReply up = run("swipe up");
    EXPECT_FALSE(up.ok);
    EXPECT_EQ(up.text, "the swipe up at 160,240 moved nothing");
    EXPECT_EQ(list->contentOffset(), end);
    env.fastForwardBy(3);

    c.before();
    const velnoria::TouchReply down = run("swipe down");
    EXPECT_TRUE(down.ok) << down.text;
    EXPECT_LT(list->contentOffset().y, end.y);
    env.fastForwardBy(3);
  }
}

// A panel of the application's own (a side bar, a prompt), named as a refusal names it.
class Panel : public UIView {
  VELNORIA_OBJECT(Panel, UIView)
 public:
  using UIView::UIView;
};

// A view that answers no touch of its own, as the main screen's dial.
class Dial : public UIView {
  VELNORIA_OBJECT(Dial, UIView)
 public:
  using UIView::UIView;
};

// Counts a pan recogniser's actions.
class Pans : public NSObject {
  VELNORIA_OBJECT(Pans, NSObject)
 public:
  int* count = nullptr;
  void panned() { ++*count; }
  static void registerMethods(platform::MethodTable<Pans>& t) { t.method("panned", &Pans::panned); }
};

// A button with a title that counts its taps.
std::shared_ptr<UIButton> countingButton(const std::string& title, const CGRect& frame, int& taps) {
  auto button = std::make_shared<UIButton>(frame);
  button->setTitleForState(title, UIControlStateNormal);
  button->addBlockForControlEvents([&taps](UIControl&) { ++taps; }, UIControlEventTouchUpInside);
  return button;
}

// A touch aimed at what an animation block still brings in waits for the animations on its path,
// then lands where the screen then stands (the picture's view): a panel sliding in, a prompt
// fading and springing in, a dim fading in over a button (the finger lands on the dim, not on
// the button the dim does not cover yet). Animations beside the path, a layer animation on it and
// a block that allows user interaction hold nothing: the touch lands at once.
TEST_F(TouchScreen, ATouchWaitsForTheAnimationsOnItsPathThenLandsWhereThePictureShows) {
  int behindTaps = 0, panelTaps = 0;
  auto behind = countingButton("背后", CGRectMake(0, 80, 320, 300), behindTaps);
  root->view()->addSubview(behind);
  const double slide = 0.3;
  struct Case {
    const char* what;
    std::string line;
    // Puts up the panel (its button "关于" at 110,200 once in) and starts what animates.
    std::function<void(const std::shared_ptr<Panel>&)> bringIn;
    double waits;  // the seconds the touch lets pass, at least (and at most one step more)
    bool landsOnPanel;
  };
  auto animate = [slide](std::uint64_t options, std::function<void()> changes) {
    UIView::animateWithDurationDelayOptionsAnimationsCompletion(slide, 0, options, std::move(changes), nullptr);
  };
  const std::vector<Case> cases = {
      {"a panel sliding in from the left", "tap 关于",
       [&](auto& p) {
         p->setFrame(CGRectMake(-240, 100, 240, 200));
         animate(0, [p] { p->setFrame(CGRectMake(0, 100, 240, 200)); });
       },
       slide, true},
      {"a prompt fading and springing in", "tap 关于",
       [&](auto& p) {
         p->setAlpha(0);
         p->setTransform(CGAffineTransformMakeScale(0.5, 0.5));
         animate(0, [p] { p->setAlpha(1); });
         UIView::animateWithDurationDelayUsingSpringWithDampingInitialSpringVelocityOptionsAnimationsCompletion(
             0.5, 0, 0.7, 0, 0, [p] { p->setTransform(CGAffineTransformIdentity); }, nullptr);
       },
       0.5, true},
      {"a dim fading in, tapped at a point", "tap 200,250",
       [&](auto& p) {
         p->setAlpha(0);
         animate(0, [p] { p->setAlpha(0.5); });
       },
       slide, true},
      {"a panel sliding in that lets touches through", "tap 关于",
       [&](auto& p) {
         p->setFrame(CGRectMake(-240, 100, 240, 200));
         animate(UIViewAnimationOptionAllowUserInteraction, [p] { p->setFrame(CGRectMake(0, 100, 240, 200)); });
       },
       0, true},
      {"a pulse of the panel's layer", "tap 关于",
       [&](auto& p) {
         auto pulse = CABasicAnimation::animationWithKeyPath("opacity");
         pulse->setToValue(NSNumber::make(0.2));
         pulse->setRepeatCount(kCARepeatForever);
         p->layer()->addAnimationForKey(pulse, "breath");
       },
       0, true},
      {"a cycle without end on a picture no touch lands on, over the panel", "tap 关于",
       [&](auto& p) {
         auto picture = std::make_shared<UIImageView>(CGRectMake(0, 0, 240, 200));
         p->addSubview(picture);
         std::function<void()> cycle = [picture, &cycle] {
           UIView::animateWithDurationAnimationsCompletion(0.6, [picture] { picture->setAlpha(picture->alpha() > 0.5 ? 0 : 1); },
                                                           [&cycle](bool finished) {
                                                             if (finished) cycle();
                                                           });
         };
         cycle();
       },
       0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    behindTaps = panelTaps = 0;
    auto panel = std::make_shared<Panel>(CGRectMake(0, 100, 240, 200));
    panel->setBackgroundColor(UIColor::blackColor());
    auto onPanel = std::make_shared<UITapGestureRecognizer>(nullptr, "");
    panel->addSubview(countingButton("关于", CGRectMake(60, 80, 100, 40), panelTaps));
    if (c.line == "tap 200,250") panel->addGestureRecognizer(onPanel);
    root->view()->addSubview(panel);
    c.bringIn(panel);
    const velnoria::TouchReply reply = run(c.line);
    EXPECT_TRUE(reply.ok) << reply.text;
    EXPECT_GE(waited, c.waits);
    EXPECT_LE(waited, c.waits + 0.05 + 1e-9);
    EXPECT_EQ(behindTaps, 0) << reply.text;
    if (c.line == "tap 关于") EXPECT_EQ(panelTaps, 1);
    else EXPECT_EQ(reply.text, "tapped Panel at 200,250");
    panel->layer()->removeAllAnimations();
    for (const auto& v : panel->subviews()) v->layer()->removeAllAnimations();
    panel->removeFromSuperview();
    env.fastForwardBy(1);
  }
}

// A view animation that never ends on a touch's path: every touch gives up after 1.4 s, names the
// animated view and touches nothing.
TEST_F(TouchScreen, EveryTouchGivesUpOnAnAnimationOnItsPathThatStillRunsAtItsBoundAndNamesIt) {
  int taps = 0;
  auto panel = std::make_shared<Panel>(CGRectMake(0, 100, 320, 300));
  auto list = std::make_shared<UIScrollView>(CGRectMake(0, 0, 320, 300));
  list->setContentSize(CGSizeMake(320, 900));
  list->addSubview(countingButton("关于", CGRectMake(60, 80, 100, 40), taps));
  panel->addSubview(list);
  root->view()->addSubview(panel);
  UIView::animateWithDurationDelayOptionsAnimationsCompletion(
      0.4, 0, UIViewAnimationOptionRepeat | UIViewAnimationOptionAutoreverse,
      [&] { panel->setCenter(CGPointMake(160, 260)); }, nullptr);
  struct Touch {
    std::string line, notDone;
  };
  const std::vector<Touch> touches = {
      {"tap 关于", "nothing tapped"},      {"tap 110,200", "nothing tapped"},
      {"swipe up", "nothing swiped"},      {"swipe up 关于", "nothing swiped"},
      {"drag 160,300 160,150", "nothing dragged"}, {"scroll 关于 0,-50", "nothing scrolled"},
  };
  for (const Touch& t : touches) {
    SCOPED_TRACE(t.line);
    const velnoria::TouchReply reply = run(t.line);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.text, "Panel is still being animated after 1.4 s: " + t.notDone);
    EXPECT_NEAR(waited, 1.4, 1e-9);
    EXPECT_EQ(taps, 0);
    EXPECT_EQ(list->contentOffset(), CGPointZero);
  }
  panel->layer()->removeAllAnimations();
  EXPECT_EQ(run("tap 关于").text, "tapped 关于") << "once the animation has gone";
  EXPECT_EQ(waited, 0);
}

// A finger aimed at what a panel on its way out covers (its backdrop fading, its drawer sliding
// away, the panel taken away when they end) waits until the panel has gone and lands on the view
// beneath, at a point as at a view named; a panel still leaving after 1.4 s refuses the touch,
// naming it as leaving, and nothing is tapped.
TEST_F(TouchScreen, ATouchOnWhatAViewOnItsWayOutCoversLandsOnceItHasGone) {
  int taps = 0;
  root->view()->addSubview(countingButton("关于", CGRectMake(60, 200, 100, 40), taps));
  const double slide = 0.3;
  auto leaving = [&](bool ends) {
    auto panel = std::make_shared<Panel>(CGRectMake(0, 0, 320, 480));
    auto backdrop = std::make_shared<UIButton>(CGRectMake(0, 0, 320, 480));
    backdrop->setAlpha(0.5);
    panel->addSubview(backdrop);
    auto drawer = std::make_shared<UIView>(CGRectMake(0, 0, 240, 480));
    panel->addSubview(drawer);
    root->view()->addSubview(panel);
    std::weak_ptr<Panel> weak = panel;
    UIView::animateWithDurationDelayOptionsAnimationsCompletion(
        slide, 0, ends ? std::uint64_t{0} : std::uint64_t{UIViewAnimationOptionRepeat},
        [=] {
          backdrop->setAlpha(0);
          drawer->setFrame(CGRectMake(-240, 0, 240, 480));
        },
        [weak](bool) {
          if (auto gone = weak.lock()) gone->removeFromSuperview();
        });
    return panel;
  };
  for (const std::string target : {"关于", "110,220"}) {
    SCOPED_TRACE(target);
    taps = 0;
    leaving(true);
    const velnoria::TouchReply reply = run("tap " + target);
    EXPECT_EQ(reply.text, target == "关于" ? "tapped 关于" : "tapped UIButton at 110,220");
    EXPECT_GE(waited, slide);
    EXPECT_LE(waited, slide + 0.05 + 1e-9);
    EXPECT_EQ(taps, 1);

    taps = 0;
    auto panel = leaving(false);
    const velnoria::TouchReply refused = run("tap " + target);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.text, target + " is covered by Panel, which is still leaving after 1.4 s: nothing tapped");
    EXPECT_NEAR(waited, 1.4, 1e-9);
    EXPECT_EQ(taps, 0);
    for (const auto& v : panel->subviews()) v->layer()->removeAllAnimations();
    panel->removeFromSuperview();
    env.fastForwardBy(1);
  }
}

// A drag answers only where it changed something: a view stands elsewhere after it (once what it
// moved has settled), a control under the finger answered where it lifted, or a recogniser took
// it; else it is refused, naming the view it landed on.
TEST_F(TouchScreen, ADragThatChangesNothingIsRefusedNamingTheViewItLandedOn) {
  int taps = 0, pans = 0;
  auto dial = std::make_shared<Dial>(CGRectMake(0, 0, 320, 200));
  auto button = countingButton("立即试用", CGRectMake(100, 210, 120, 40), taps);
  auto list = std::make_shared<UIScrollView>(CGRectMake(0, 260, 160, 220));
  list->setContentSize(CGSizeMake(160, 1000));
  auto pages = std::make_shared<UIScrollView>(CGRectMake(160, 260, 160, 110));
  pages->setContentSize(CGSizeMake(480, 110));
  pages->setPagingEnabled(true);
  auto handle = std::make_shared<UIView>(CGRectMake(160, 370, 160, 110));
  auto panTarget = std::make_shared<Pans>();
  panTarget->count = &pans;
  handle->addGestureRecognizer(std::make_shared<UIPanGestureRecognizer>(panTarget, "panned"));
  for (const auto& v : std::vector<std::shared_ptr<UIView>>{dial, button, list, pages, handle}) root->view()->addSubview(v);
  struct Case {
    const char* what;
    std::function<void()> before;
    std::string line;
    std::string says;  // "ok: ..." or "error: ..."
  };
  const std::vector<Case> cases = {
      {"the dial, which answers no touch", [] {}, "drag 160,150 160,50",
       "error: the drag from 160,150 to 160,50 moved nothing (it landed on Dial)"},
      {"a button left before the finger lifts", [] {}, "drag 160,230 160,100",
       "error: the drag from 160,230 to 160,100 moved nothing (it landed on UIButton)"},
      {"a button the finger lifts on", [] {}, "drag 120,230 200,235", "ok: dragged UIButton"},
      {"a list at rest", [&] { list->setContentOffset(CGPointZero); }, "drag 80,450 80,300",
       "ok: dragged UIScrollView to offset 0,240"},
      {"a list at its end", [&] { list->setContentOffset(CGPointMake(0, 780)); }, "drag 80,450 80,300",
       "error: the drag from 80,450 to 80,300 moved nothing (it landed on UIScrollView)"},
      {"a paging view dragged past half a page", [&] { pages->setContentOffset(CGPointZero); }, "drag 300,300 180,300",
       "ok: dragged UIScrollView to offset 160,0"},
      {"a paging view dragged too little to turn", [&] { pages->setContentOffset(CGPointZero); }, "drag 300,300 280,300",
       "error: the drag from 300,300 to 280,300 moved nothing (it landed on UIScrollView)"},
      {"a pan recogniser", [] {}, "drag 200,420 260,420", "ok: dragged UIView"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.before();
    taps = pans = 0;
    const velnoria::TouchReply reply = run(c.line);
    EXPECT_EQ((reply.ok ? "ok: " : "error: ") + reply.text, c.says);
    EXPECT_EQ(taps, c.line == "drag 120,230 200,235" ? 1 : 0);
    EXPECT_EQ(pans > 0, c.line == "drag 200,420 260,420");
    env.fastForwardBy(1);
  }
}

}  // namespace
