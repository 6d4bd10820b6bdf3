// The present and dismiss queue on a phone: order, dismissal chains, waiting for a window,
// refused presents, view unloading and the helper's records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interface/UIViewController+X.h"
#include "interface/ZJModalViewHelper.h"
#include "tests/interface/InterfaceTestSupport.h"

using interfacetest::named;
using interfacetest::TestAppDelegate;
using interfacetest::titleOf;
namespace X = UIViewControllerX;

namespace {
// A hair over one platform transition, so one step of the clock passes the end of one animation
// but stops well short of the end of the next.
constexpr double kTransition = UIViewController::kTransitionDuration + 0.01;

// Puts root in a key window and turns the helper's two notifications into lines of log, so a test
// can check order with one vector comparison. env is declared first, so it is built before the
// other members and destroyed after them.
struct HelperFixture : ::testing::Test {
  platform::testkit::TestEnvironment env;
  std::shared_ptr<TestAppDelegate> delegate = std::make_shared<TestAppDelegate>();
  std::shared_ptr<UIViewController> root = named("root");
  std::vector<std::string> log;
  Id observers[2];

  void SetUp() override {
    UIApplication::sharedApplication()->setDelegate(delegate);
    delegate->window = std::make_shared<UIWindow>();
    delegate->window->setRootViewController(root);
    delegate->window->makeKeyAndVisible();
    env.runUntilIdle();
    auto center = NSNotificationCenter::defaultCenter();
    // No sender is given, so the block hears the notification for whatever controller is
    // presented. Entries are written as the notification is posted, which lets a test see that a
    // completion block runs first: "A done" comes ahead of "presented A".
    observers[0] = center->addObserverForNameObjectQueueUsingBlock(
        kXModalViewControllerDidPresented, nullptr, nullptr,
        [this](const std::shared_ptr<NSNotification>& n) { log.push_back("presented " + titleOf(n->object())); });
    observers[1] = center->addObserverForNameObjectQueueUsingBlock(
        kXModalViewControllerDidDismissed, nullptr, nullptr, [this](const std::shared_ptr<NSNotification>& n) {
          auto info = n->userInfo();
          // The top named here is the controller left on top after the dismissal, so a chain can
          // be read from the log: "dismissed C top B", then "dismissed B top A".
          log.push_back("dismissed " + titleOf(n->object()) + " top " +
                        titleOf(info ? info->objectForKey("topPresentedController") : nullptr));
        });
  }
  X::Block note(const std::string& text) {
    return [this, text] { log.push_back(text); };
  }
  // A, B and C presented one on another, without animation.
  std::vector<std::shared_ptr<UIViewController>> presentThree() {
    std::vector<std::shared_ptr<UIViewController>> out{named("A"), named("B"), named("C")};
    // Each request is made on root, yet the helper puts it on the current top: A on root, B on A,
    // C on B.
    for (auto& vc : out) X::presentModalViewController_xAnimated(root, vc, false);
    // The queue has to finish before log is cleared, or late "presented" lines would end up in the
    // caller's expectations.
    env.fastForwardBy(1);
    log.clear();
    return out;
  }
};
}  // namespace

TEST_F(HelperFixture, PresentsQueuedDuringAnotherLandOnTopOfItInOrder) {
  auto a = named("A"), b = named("B"), c = named("C");
  X::presentModalViewController_xAnimatedCompletion(root, a, true, note("A done"));
  X::presentModalViewController_xAnimatedCompletion(root, b, true, note("B done"));
  X::presentModalViewController_xAnimatedCompletion(root, c, true, note("C done"));
  // A running request keeps its place at the head until it has ended, so A counts along with the
  // waiting B and C.
  EXPECT_EQ(ZJModalViewHelper::sharedInstance()->arFakeQueue().size(), 3u);
  EXPECT_EQ(root->presentedViewController(), a) << "only the head runs";
  EXPECT_EQ(a->presentedViewController(), nullptr);

  env.fastForwardBy(kTransition);
  EXPECT_EQ(log, (std::vector<std::string>{"A done", "presented A"}));
  EXPECT_EQ(a->presentedViewController(), b) << "the next one starts once the first has ended";
  env.fastForwardBy(2 * kTransition);
  EXPECT_EQ(log, (std::vector<std::string>{"A done", "presented A", "B done", "presented B", "C done", "presented C"}));
  EXPECT_EQ(b->presentedViewController(), c);
  EXPECT_EQ(X::topPresentedViewController_x(), c);
  EXPECT_EQ(ZJModalViewHelper::sharedInstance()->currentPresentedCount(), 3);
  EXPECT_TRUE(ZJModalViewHelper::sharedInstance()->arFakeQueue().empty());
}

// A dismissal asked on a covered controller is split into steps from the top down. Asked on A, the
// steps are C, B, then A itself, and the three blocks belong to A's step. Asked on root, they are
// C, B, A and a last step for root, which has nothing to dismiss but still runs the blocks and
// posts with no controller, logged as "nil".
TEST_F(HelperFixture, ADismissBelowTheTopTakesOneStepPerControllerAndRunsTheBlocksOnTheLastOnly) {
  struct Case {
    const char* askedOn;
    std::vector<std::string> expected;
    const char* topAfter;
  };
  const Case cases[] = {
      {"A",
       {"dismissed C top B", "dismissed B top A", "before action", "before animation", "completion",
        "dismissed A top root"},
       "root"},
      {"root",
       {"dismissed C top B", "dismissed B top A", "dismissed A top root", "before action", "before animation",
        "completion", "dismissed nil top root"},
       "root"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.askedOn);
    // Both cases run in one fixture, so the first has to leave root bare before the second builds
    // A, B and C on it again.
    auto three = presentThree();
    auto on = std::string(c.askedOn) == "root" ? root : three[0];
    X::dismissModalViewControllerAnimated_xBeforeActionBeforeAnimationCompletion(
        on, true, note("before action"), note("before animation"), note("completion"));
    EXPECT_EQ(log, (std::vector<std::string>{})) << "the steps above go first";
    env.fastForwardBy(5);
    EXPECT_EQ(log, c.expected);
    EXPECT_EQ(titleOf(X::topPresentedViewController_x()), c.topAfter);
    EXPECT_EQ(root->presentedViewController(), nullptr);
  }
}

TEST_F(HelperFixture, DismissingTheRootWithNothingPresentedEndsAtOnce) {
  X::dismissModalViewControllerAnimated_xBeforeActionBeforeAnimationCompletion(
      root, true, note("before action"), note("before animation"), note("completion"));
  // The clock is not moved here: with nothing to animate, the blocks, the notification and the
  // removal from the queue all happen inside the call.
  EXPECT_EQ(log, (std::vector<std::string>{"before action", "before animation", "completion", "dismissed nil top root"}));
  EXPECT_TRUE(ZJModalViewHelper::sharedInstance()->arFakeQueue().empty());
}

TEST_F(HelperFixture, ADismissQueuedDuringAPresentRunsNextAheadOfEarlierRequests) {
  auto a = named("A"), b = named("B");
  X::presentModalViewController_xAnimated(root, a, true);
  X::presentModalViewController_xAnimated(root, b, true);
  // Asked third but run second. In plain order B would be presented on A first, and the dismissal
  // of A would then have to take B down as well.
  X::dismissModalViewControllerAnimated_x(a, true);
  env.fastForwardBy(5);
  EXPECT_EQ(log, (std::vector<std::string>{"presented A", "dismissed A top root", "presented B"}));
  EXPECT_EQ(root->presentedViewController(), b) << "the later present lands where the dismissal left the top";
}

TEST_F(HelperFixture, APresentWithoutAWindowIsTakenUpAgainEveryThreeTenthsUntilOneComes) {
  // No window anywhere: the application delegate has none, the presenter is off screen.
  delegate->window->setHidden(true);
  delegate->window = nullptr;
  auto offscreen = named("offscreen");
  auto a = named("A"), b = named("B");
  int tries = 0;
  // The before-action block runs again at each attempt, which makes it a counter of attempts.
  X::presentModalViewController_xAnimatedBeforeActionBeforeAnimationCompletion(offscreen, a, false, [&] { ++tries; },
                                                                              nullptr, nullptr);
  X::presentModalViewController_xAnimated(offscreen, b, false);
  EXPECT_EQ(tries, 1);
  env.fastForwardBy(0.29);
  EXPECT_EQ(tries, 1);
  env.fastForwardBy(0.02);
  EXPECT_EQ(tries, 2);
  // This brings the clock to 0.91 s, past the attempts at 0, 0.3, 0.6 and 0.9 s: four in all.
  env.fastForwardBy(0.6);
  EXPECT_EQ(tries, 4);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(ZJModalViewHelper::sharedInstance()->arFakeQueue().size(), 2u) << "the later request waits behind it";

  delegate->window = std::make_shared<UIWindow>();
  delegate->window->setRootViewController(offscreen);
  delegate->window->makeKeyAndVisible();
  // The attempt due at 1.2 s finds the window and is the fifth and last; B's request then follows
  // on top of A.
  env.fastForwardBy(1);
  EXPECT_EQ(tries, 5);
  EXPECT_EQ(log, (std::vector<std::string>{"presented A", "presented B"}));
  EXPECT_EQ(offscreen->presentedViewController(), a);
  EXPECT_EQ(a->presentedViewController(), b);
}

TEST_F(HelperFixture, APresentThePlatformRefusesEndsItsRequestAndTheQueueGoesOn) {
  auto a = named("A"), b = named("B");
  auto elsewhere = named("elsewhere");
  auto child = named("child");
  elsewhere->addChildViewController(child);  // a child of another controller cannot be presented
  bool childDone = false;
  X::presentModalViewController_xAnimated(root, a, true);
  X::presentModalViewController_xAnimatedCompletion(root, child, true, [&] { childDone = true; });
  X::presentModalViewController_xAnimated(root, b, true);
  env.fastForwardBy(5);
  // A refused present runs no completion block and posts no notification, so a caller must not
  // count on its block being called.
  EXPECT_FALSE(childDone);
  EXPECT_EQ(log, (std::vector<std::string>{"presented A", "presented B"}));
  EXPECT_EQ(a->presentedViewController(), b);
  EXPECT_TRUE(ZJModalViewHelper::sharedInstance()->arFakeQueue().empty());
}

TEST_F(HelperFixture, ADismissThePlatformIgnoresEndsItsRequestAndTheQueueGoesOn) {
  auto a = named("A"), b = named("B");
  X::presentModalViewController_xAnimated(root, a, false);
  env.fastForwardBy(1);
  log.clear();
  // A dismissal started outside the queue still runs when the queue's own is asked.
  ASSERT_TRUE(a->dismissViewControllerAnimatedCompletion(true, nullptr));
  bool done = false;
  // The platform turns this down because a is already being dismissed. The request leaves the
  // queue within the call, without its completion block and without a notification.
  X::dismissModalViewControllerAnimated_xCompletion(a, true, [&] { done = true; });
  EXPECT_TRUE(ZJModalViewHelper::sharedInstance()->arFakeQueue().empty()) << "ended at once";
  env.fastForwardBy(5);
  EXPECT_FALSE(done);
  EXPECT_EQ(log, (std::vector<std::string>{}));
  EXPECT_EQ(root->presentedViewController(), nullptr) << "the other dismissal ended as it would";

  // A request that had stayed at the head would hold this present back.
  X::presentModalViewController_xAnimated(root, b, true);
  env.fastForwardBy(5);
  EXPECT_EQ(log, (std::vector<std::string>{"presented B"}));
  EXPECT_EQ(root->presentedViewController(), b);
}

namespace {
// Notes at each unload message whether the view is still there. The methods are not virtual:
// xUnloadView reaches them by the names registered below, so those names have to match.
class Unloading : public UIViewController {
  VELNORIA_OBJECT(Unloading, UIViewController)
 public:
  std::vector<std::string> calls;
  void willUnload() { calls.push_back(std::string("will, loaded: ") + (isViewLoaded() ? "yes" : "no")); }
  void didUnload() { calls.push_back(std::string("did, loaded: ") + (isViewLoaded() ? "yes" : "no")); }
  static void registerMethods(platform::MethodTable<Unloading>& t) {
    t.method("xViewWillUnload", &Unloading::willUnload);
    t.method("xViewDidUnload", &Unloading::didUnload);
  }
};
}  // namespace

TEST_F(HelperFixture, AViewIsUnloadedOnlyWhenItIsLoadedAndInNoWindow) {
  auto vc = std::make_shared<Unloading>();
  EXPECT_FALSE(X::xUnloadView(nullptr));
  EXPECT_FALSE(X::xUnloadView(vc)) << "not loaded";

  delegate->window->setRootViewController(vc);
  EXPECT_FALSE(X::xUnloadView(vc)) << "in a window";
  EXPECT_TRUE(vc->isViewLoaded());
  EXPECT_TRUE(vc->calls.empty());

  // Takes the view of vc out of the window while leaving it loaded, the state in which unloading
  // goes ahead.
  delegate->window->setRootViewController(root);
  ASSERT_FALSE(X::isViewAttachToWindow(*vc));
  EXPECT_TRUE(X::xUnloadView(vc));
  EXPECT_FALSE(vc->isViewLoaded());
  EXPECT_EQ(vc->calls, (std::vector<std::string>{"will, loaded: yes", "did, loaded: no"}));
  vc->view();
  EXPECT_EQ(vc->calls.size(), 2u) << "the view loads again when asked for";
}

TEST_F(HelperFixture, ARecordLivesNoLongerThanItsController) {
  auto helper = ZJModalViewHelper::sharedInstance();
  auto vc = named("sheet");
  // true creates the record when there is none; false, used below, only looks it up and gives null
  // for a controller without one.
  auto data = helper->getPDExtraDataOfObjectNeedCreate(vc, true);
  data->setFormsheetSize(CGSizeMake(300, 200));
  data->setRealParent(root);
  EXPECT_EQ(helper->getPDExtraDataOfObjectNeedCreate(vc, false), data);
  EXPECT_EQ(X::parentViewController_x(vc), root);
  EXPECT_EQ(helper->extraDataCount(), 1u);

  // vc was the last strong reference, so the count can fall to zero only if the helper does not
  // keep the controller alive. data still holds the record itself, so the count speaks for the
  // helper's own store and not for the object.
  vc.reset();
  EXPECT_EQ(helper->extraDataCount(), 0u) << "the record went with its controller";
  // A new controller may be given the memory of the old one, so a record left under that address
  // would turn up here.
  auto fresh = named("fresh");
  EXPECT_EQ(helper->getPDExtraDataOfObjectNeedCreate(fresh, false), nullptr);
  EXPECT_EQ(X::parentViewController_x(fresh), nullptr);
}

TEST_F(HelperFixture, ReloadingFromANibPutsTheNewViewInTheOldOnesPlace) {
  UINib::registerNibNamed("Replacement", [](const Id&) {
    auto v = std::make_shared<UIView>(CGRectMake(0, 0, 40, 40));
    v->setTag(9);
    return std::vector<Id>{v};
  });
  auto host = std::make_shared<UIView>(CGRectMake(0, 0, 300, 300));
  auto vc = named("reloaded");
  // A sibling on each side of the old view makes its place at index 1 distinct from both the front
  // and the back.
  host->addSubview(std::make_shared<UIView>());
  vc->view()->setFrame(CGRectMake(100, 100, 20, 20));
  host->addSubview(vc->view());
  host->addSubview(std::make_shared<UIView>());
  auto old = vc->view();

  X::reloadViewForNib(vc, "Replacement");
  EXPECT_EQ(vc->view()->tag(), 9);
  EXPECT_EQ(old->superview(), nullptr);
  ASSERT_EQ(host->subviews().size(), 3u);
  EXPECT_EQ(host->subviews()[1], vc->view());
  // The old frame (100, 100, 20, 20) has its centre at (110, 110); a 40 by 40 view around that
  // point starts at 110 - 20 = 90.
  EXPECT_TRUE(CGRectEqualToRect(vc->view()->frame(), CGRectMake(90, 90, 40, 40))) << "the old view's centre";
  X::reloadViewForNib(vc, "NoSuchNib");
  EXPECT_EQ(vc->view()->tag(), 9) << "a nib without a view changes nothing";
  UINib::registerNibNamed("Replacement", nullptr);
}

namespace {
// log points at the fixture's vector and is not owned. It has to be set before a dismissal, since
// the handler writes through it without a check.
class Leaving : public UIViewController {
  VELNORIA_OBJECT(Leaving, UIViewController)
 public:
  std::vector<std::string>* log = nullptr;
  void willDismissByController(std::shared_ptr<UIViewController> by) {
    log->push_back(title() + " will be dismissed by " + by->title());
  }
  static void registerMethods(platform::MethodTable<Leaving>& t) {
    t.method("willDismissByController:", &Leaving::willDismissByController);
  }
};
}  // namespace

TEST_F(HelperFixture, TheTopControllerAndItsStackHearTheyWillBeDismissed) {
  auto top = std::make_shared<Leaving>();
  top->setTitle("nav");
  top->log = &log;
  X::presentModalViewController_xAnimated(root, top, false);
  env.fastForwardBy(1);
  log.clear();
  // Asked on root, this takes two steps: one for nav, then one for root with nothing left to
  // dismiss, which posts the "nil" line. The message to nav comes ahead of both and names nav
  // itself as the one dismissing.
  X::dismissModalViewControllerAnimated_x(root, false);
  env.fastForwardBy(1);
  EXPECT_EQ(log, (std::vector<std::string>{"nav will be dismissed by nav", "dismissed nav top root",
                                           "dismissed nil top root"}));
}
