// The console's touch commands against a window of the platform's own views, the clock moving as
// each command asks: `back` while a screen is being presented or dismissed, and a swipe at the
// end of a list while a toast comes or goes.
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
};

// A screen presented over the root: a navigation controller holding one screen, as the developer
// menu is.
std::shared_ptr<UINavigationController> menu() {
  return UINavigationController::initWithRootViewController(std::make_shared<UIViewController>());
}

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
  bool looping = true;
  std::function<void()> present, dismiss;
  present = [&] {
    if (looping) root->presentViewControllerAnimatedCompletion(presented, true, [&] { dismiss(); });
  };
  dismiss = [&] {
    if (looping) presented->dismissViewControllerAnimatedCompletion(true, [&] { present(); });
  };
  present();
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

}  // namespace
