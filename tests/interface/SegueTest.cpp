// The seven segues: the controller each makes and how it shows it, identifiers that are paths,
// and embedding at the place of a loader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interface/ZJEmbedControllerLoader.h"
#include "interface/ZJStoryboardSegues.h"
#include "tests/interface/InterfaceTestSupport.h"

using interfacetest::named;
using interfacetest::titleOf;

namespace {
// Marks the view built by the nib, so that a test can tell it from a plain view the controller
// might make for itself.
constexpr std::int64_t kXibViewTag = 77;

// A screen made by class name from a nib.
class XibScreen : public UIViewController {
  VELNORIA_OBJECT(XibScreen, UIViewController)
};

// A screen that notes the segues it prepares for.
class HostScreen : public UIViewController {
  VELNORIA_OBJECT(HostScreen, UIViewController)
 public:
  using UIViewController::UIViewController;
  std::vector<std::string> prepared;
  Id lastSender;
  // Does not call the base; it only records the identifiers in order and keeps the latest sender.
  void prepareForSegueSender(const std::shared_ptr<UIStoryboardSegue>& segue, const Id& sender) override {
    prepared.push_back(segue->identifier());
    lastSender = sender;
  }
};

struct SegueFixture : ::testing::Test {
  // Declared first so that it is built before the windows and controllers and destroyed after
  // them.
  platform::testkit::TestEnvironment env;
  std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>();
  std::shared_ptr<UIViewController> root = named("root");
  std::shared_ptr<UINavigationController> nav = UINavigationController::initWithRootViewController(root);

  void SetUp() override {
    XibScreen::staticClass();  // the class is known to the runtime by name
    UIStoryboard::registerStoryboardNamed("Second", {"start", {{"start", [] { return named("second"); }}}});
    UINib::registerNibNamed("Folder/XibScreen", [](const Id&) {
      auto view = std::make_shared<UIView>(CGRectMake(0, 0, 10, 10));
      view->setTag(kXibViewTag);
      return std::vector<Id>{view};
    });
    // The nib exists but no class of that name does, so a failure with this identifier comes from
    // the class alone.
    UINib::registerNibNamed("Folder/NoSuchClass", [](const Id&) { return std::vector<Id>{std::make_shared<UIView>()}; });
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    env.runUntilIdle();
  }
  // The registrations are made through static functions and would outlive the fixture, so each is
  // replaced by an empty one.
  void TearDown() override {
    UIStoryboard::registerStoryboardNamed("Second", {});
    UINib::registerNibNamed("Folder/XibScreen", nullptr);
    UINib::registerNibNamed("Folder/NoSuchClass", nullptr);
  }
};

// Creates the segue by class name, and gives null for an unknown class. The destination has a
// telling title on purpose: a segue that showed it, instead of the controller it makes from the
// identifier, would give a wrong title in the table below.
std::shared_ptr<UIStoryboardSegue> make(const std::string& cls, const std::string& identifier,
                                        const std::shared_ptr<UIViewController>& source) {
  auto segue = cast<UIStoryboardSegue>(platform::Runtime::createInstanceOfClassNamed(cls));
  if (segue) segue->initWithIdentifierSourceDestination(identifier, source, named("ignored destination"));
  return segue;
}
}  // namespace

TEST_F(SegueFixture, EachSegueShowsItsControllerAfterPrePerform) {
  struct Case {
    const char* segue;
    const char* identifier;
    bool inNavigation;
    const char* prePerformSaw;  // the new controller's title, "" when prePerform must not run
    const char* shown;          // what is on top afterwards
  };
  // Without a navigation controller prePerform still runs and sees the new controller, but only
  // ModalXibSegue goes on to show it. In the last three rows no controller can be made, so
  // prePerform must not run and nothing is shown.
  const Case cases[] = {
      {"PushStoryboardSegue", "Second", true, "second", "pushed second"},
      {"PushXibSegue", "Folder/XibScreen", true, "XibScreen", "pushed XibScreen"},
      {"ModalStoryboardSegue", "Second", true, "second", "presented second"},
      {"ModalXibSegue", "Folder/XibScreen", true, "XibScreen", "presented XibScreen"},
      {"PushStoryboardSegue", "Second", false, "second", "nothing"},
      {"PushXibSegue", "Folder/XibScreen", false, "XibScreen", "nothing"},
      {"ModalStoryboardSegue", "Second", false, "second", "nothing"},
      {"ModalXibSegue", "Folder/XibScreen", false, "XibScreen", "presented XibScreen"},
      {"PushStoryboardSegue", "NoSuchStoryboard", true, "", "nothing"},
      {"PushXibSegue", "Folder/NoSuchClass", true, "", "nothing"},
      {"ModalXibSegue", "Folder/UIViewController", true, "", "nothing"},  // a class without that nib
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.segue) + " " + c.identifier + (c.inNavigation ? " in navigation" : " alone"));
    auto source = named("source");
    // Keeps the second window alive for the whole round; it is released when the round ends.
    std::shared_ptr<UIWindow> alone;
    if (c.inNavigation) {
      nav->pushViewControllerAnimated(source, false);
    } else {
      alone = std::make_shared<UIWindow>();
      alone->setRootViewController(source);
      alone->makeKeyAndVisible();
    }
    // Lets the set-up finish, so that the segue does not start in the middle of another
    // transition.
    env.fastForwardBy(1);
    auto segue = make(c.segue, c.identifier, source);
    ASSERT_TRUE(segue);
    std::string saw;
    // A cast to a reference throws when the segue lacks this interface, so a missing base fails
    // the test instead of skipping the callback.
    dynamic_cast<ZJSeguePrePerform&>(*segue).setPrePerform(
        [&](const std::shared_ptr<UIViewController>& from, const std::shared_ptr<UIViewController>& vc) {
          EXPECT_EQ(from, source);
          // A source in its own window was never pushed, so the navigation stack still has its
          // root on top in that case.
          EXPECT_EQ(nav->topViewController(), c.inNavigation ? source : root) << "before the transition";
          EXPECT_EQ(source->presentedViewController(), nullptr);
          // The controller from the nib has no title, so its class name is used, here and when the
          // result is put into words below.
          saw = vc->title().empty() ? vc->className() : vc->title();
        });
    segue->perform();
    env.fastForwardBy(1);
    EXPECT_EQ(saw, c.prePerformSaw);
    std::string shown = "nothing";
    // A presented controller is looked for first; only without one is a change at the top of the
    // stack read as a push.
    if (auto presented = source->presentedViewController())
      shown = "presented " + (presented->title().empty() ? std::string(presented->className()) : presented->title());
    else if (c.inNavigation && nav->topViewController() != source)
      shown = "pushed " + (nav->topViewController()->title().empty() ? std::string(nav->topViewController()->className())
                                                                       : nav->topViewController()->title());
    EXPECT_EQ(shown, c.shown);
    // Puts the shared navigation controller back to its root for the next row: first the modal
    // goes, then the stack is popped.
    if (auto presented = source->presentedViewController()) {
      presented->dismissViewControllerAnimatedCompletion(false, nullptr);
      env.runUntilIdle();
    }
    nav->popToRootViewControllerAnimated(false);
    env.fastForwardBy(1);
  }
}

TEST_F(SegueFixture, PopAndDismissSeguesUndoWhatIsShown) {
  auto pushed = named("pushed");
  nav->pushViewControllerAnimated(pushed, false);
  env.fastForwardBy(1);
  // The source is the controller to be removed; the destination that make() passes plays no part.
  make("PopSegue", "pop", pushed)->perform();
  env.fastForwardBy(1);
  EXPECT_EQ(nav->topViewController(), root);

  auto modal = named("modal");
  root->presentViewControllerAnimatedCompletion(modal, false, nullptr);
  env.fastForwardBy(1);
  make("DismissSegue", "dismiss", modal)->perform();
  // Presented from the root but read through the navigation controller that contains it. Right
  // after perform() the modal is still there, and it is gone once the clock has moved on.
  EXPECT_EQ(nav->presentedViewController(), modal) << "the dismissal animates";
  env.fastForwardBy(1);
  EXPECT_EQ(nav->presentedViewController(), nullptr);
}

TEST_F(SegueFixture, AnIdentifierThatIsAPathNamesTheClassByItsLastPartAndTheNibByTheWhole) {
  // The part after the last slash, "XibScreen", finds the class, while the nib is looked up by the
  // full path. The last check has a class that exists but no nib under the short name, so the
  // result is null.
  auto vc = ZJStoryboardSegues::controllerFromXib("Folder/XibScreen");
  ASSERT_TRUE(cast<XibScreen>(vc));
  EXPECT_EQ(vc->nibName(), "Folder/XibScreen");
  EXPECT_EQ(vc->view()->tag(), kXibViewTag) << "the view comes from the nib";
  EXPECT_EQ(ZJStoryboardSegues::controllerFromXib("XibScreen"), nullptr) << "no nib of that name";
}

namespace {
// A host whose nib holds two labels around a loader connected to the segue "embed".
std::shared_ptr<HostScreen> embeddingHost(std::shared_ptr<UIViewController>& child) {
  child = named("child");
  // The block keeps its own reference to the child, so the child lives as long as the
  // registration. That is why each test that uses this host ends by registering null.
  UINib::registerNibNamed("EmbedHost", [child](const Id& owner) {
    auto host = cast<HostScreen>(owner);
    // The templates and the connection below need the real host, so a wrong owner is reported and
    // the nib stays empty.
    if (!host) {
      ADD_FAILURE() << "the nib's owner is no host screen";
      return std::vector<Id>{};
    }
    auto view = std::make_shared<UIView>(CGRectMake(0, 0, 320, 480));
    auto before = std::make_shared<UILabel>(CGRectMake(0, 0, 10, 10));
    before->setTag(1);
    auto loader = std::make_shared<ZJEmbedControllerLoader>(CGRectMake(10, 20, 100, 50));
    auto after = std::make_shared<UILabel>(CGRectMake(0, 100, 10, 10));
    after->setTag(2);
    view->addSubview(before);
    view->addSubview(loader);
    view->addSubview(after);
    // The factory hands out the same child each time, so the test can compare it by identity. The
    // dismiss template has none, as that segue needs no new controller.
    host->addSegueTemplate({"embed", "EmbedControllerSegue", [child] { return child; }});
    host->addSegueTemplate({"dismiss", "DismissSegue", nullptr});
    UIStoryboardConnectControlToSegue(loader, host, "embed");
    return std::vector<Id>{view};
  });
  // The host comes back with its view not yet loaded. The templates and the loader only exist
  // after the first call of view().
  return std::make_shared<HostScreen>("EmbedHost", nullptr);
}
}  // namespace

TEST_F(SegueFixture, AWakingLoaderEmbedsTheChildInItsPlaceAmongItsSiblings) {
  std::shared_ptr<UIViewController> child;
  auto host = embeddingHost(child);
  // Loading the view sets everything off: the nib is built, the loader wakes and performs "embed",
  // and the child is adopted. The checks below all look at the result of this one call.
  auto view = host->view();
  EXPECT_TRUE(UIViewControllerZJEmbedControllerLoader::isInstalled());
  EXPECT_EQ(child->parentViewController(), host);
  EXPECT_EQ(child->view()->superview(), view);
  EXPECT_TRUE(CGRectEqualToRect(child->view()->frame(), CGRectMake(10, 20, 100, 50)));
  // The two labels and the child's view are left; the loader itself is gone. The child's view has
  // taken over the loader's frame but comes last in the list, above both labels.
  ASSERT_EQ(view->subviews().size(), 3u);
  EXPECT_EQ(view->subviews()[0]->tag(), 1);
  EXPECT_EQ(view->subviews()[1]->tag(), 2);
  EXPECT_EQ(view->subviews()[2], child->view());
  EXPECT_EQ(host->prepared, (std::vector<std::string>{"embed"})) << "the host's own preparation still runs";
  EXPECT_TRUE(cast<ZJEmbedControllerLoader>(host->lastSender));
  UINib::registerNibNamed("EmbedHost", nullptr);
}

TEST_F(SegueFixture, AnEmbedSegueFiredByAnythingButALoaderPlacesTheChildNowhere) {
  std::shared_ptr<UIViewController> child;
  auto host = embeddingHost(child);
  // Fires the loader's own "embed", which is the first entry in the list of prepared segues.
  host->view();
  auto second = named("second child");
  // Takes over the identifier from the template of the nib, so the next "embed" adopts the second
  // child.
  host->addSegueTemplate({"embed", "EmbedControllerSegue", [second] { return second; }});
  auto button = std::make_shared<UIButton>(CGRectMake(0, 0, 10, 10));
  // A button is no loader, so there is no frame or parent view to take over. The controller still
  // becomes a child of the host, but its view is left with a zero frame and outside the tree.
  host->performSegueWithIdentifierSender("embed", button);
  EXPECT_EQ(second->parentViewController(), host);
  EXPECT_TRUE(CGRectEqualToRect(second->view()->frame(), CGRectZero));
  EXPECT_EQ(second->view()->superview(), nullptr);

  // Every segue of every controller reaches the controller's own preparation.
  host->performSegueWithIdentifierSender("dismiss", button);
  // An unknown identifier reaches no preparation, so the list holds the two embeds and the
  // dismissal and nothing for this call.
  host->performSegueWithIdentifierSender("no such segue", button);
  EXPECT_EQ(host->prepared, (std::vector<std::string>{"embed", "embed", "dismiss"}));
  UINib::registerNibNamed("EmbedHost", nullptr);
}
