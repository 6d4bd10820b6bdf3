#pragma once
// What the navigation controller's tests share: screens and a delegate that record the messages
// they are sent by name, and a controller made from its nib in a 320 × 480 window.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "interface/UIViewController+ZJNavigationController.h"
#include "interface/ZJNavigationAnimatedTransitioning.h"
#include "interface/ZJNavigationController.h"
#include "tests/interface/InterfaceTestSupport.h"

namespace navtest {

using Log = std::vector<std::string>;

inline std::string namesOf(const std::shared_ptr<NSArray>& controllers);

// A screen that records every message of the controller it is sent ("B.didPush").
class Screen : public UIViewController {
  VELNORIA_OBJECT(Screen, UIViewController)
 public:
  Screen(std::string name, Log* log) : name_(std::move(name)), log_(log) { setTitle(name_); }
  const std::string& name() const { return name_; }

  void willPush(Id, Id) { record("willPush"); }
  void didPush(Id, Id) { record("didPush"); }
  void willShow(Id, Id, bool animated) { record(std::string("willShow") + (animated ? " animated" : "")); }
  void willPop(std::shared_ptr<NSArray> popped, Id) { record("willPop " + namesOf(popped)); }
  void didPop(std::shared_ptr<NSArray> popped, Id) { record("didPop " + namesOf(popped)); }
  void tryToPopRoot(Id) { record("tryToPopRoot"); }
  static void registerMethods(platform::MethodTable<Screen>& t) {
    namespace msg = ZJNavigationControllerMessages;
    t.method(msg::kWillPush, &Screen::willPush);
    t.method(msg::kDidPush, &Screen::didPush);
    t.method(msg::kWillShow, &Screen::willShow);
    t.method(msg::kWillPop, &Screen::willPop);
    t.method(msg::kDidPop, &Screen::didPop);
    t.method(msg::kTryToPopRoot, &Screen::tryToPopRoot);
  }

 private:
  void record(const std::string& what) { log_->push_back(name_ + "." + what); }
  std::string name_;
  Log* log_;
};

// A screen that also decides what a tap on its back button does.
class DecidingScreen : public Screen {
  VELNORIA_OBJECT(DecidingScreen, Screen)
 public:
  DecidingScreen(std::string name, Log* log, bool pops) : Screen(std::move(name), log), pops_(pops) {}
  bool backPressed(Id) { return pops_; }
  static void registerMethods(platform::MethodTable<DecidingScreen>& t) {
    t.method(ZJNavigationControllerMessages::kBackPressed, &DecidingScreen::backPressed);
  }

 private:
  bool pops_;
};

inline std::string namesOf(const std::shared_ptr<NSArray>& controllers) {
  std::string out = "[";
  if (controllers)
    for (const auto& c : *controllers) {
      if (out.size() > 1) out += ",";
      auto s = cast<Screen>(c);
      out += s ? s->name() : "?";
    }
  return out + "]";
}

// The controller's delegate: records its messages; its answers are settable, and it answers the
// optional questions only when told to.
class Delegate : public NSObject {
  VELNORIA_OBJECT(Delegate, NSObject)
 public:
  explicit Delegate(Log* log) : log_(log) {}
  bool continuePop = true;
  bool backPops = true;

  void willPush(Id, Id) { log_->push_back("delegate.willPush"); }
  void didPush(Id, Id) { log_->push_back("delegate.didPush"); }
  void willPop(std::shared_ptr<NSArray> popped, Id) { log_->push_back("delegate.willPop " + namesOf(popped)); }
  void didPop(std::shared_ptr<NSArray> popped, Id) { log_->push_back("delegate.didPop " + namesOf(popped)); }
  void willShow(Id, Id vc, bool) { log_->push_back("delegate.willShow " + nameOf(vc)); }
  void didShow(Id, Id vc, bool) { log_->push_back("delegate.didShow " + nameOf(vc)); }
  static void registerMethods(platform::MethodTable<Delegate>& t) {
    namespace msg = ZJNavigationControllerMessages;
    t.method(msg::kWillPush, &Delegate::willPush);
    t.method(msg::kDidPush, &Delegate::didPush);
    t.method(msg::kWillPop, &Delegate::willPop);
    t.method(msg::kDidPop, &Delegate::didPop);
    t.method(msg::kWillShow, &Delegate::willShow);
    t.method(msg::kDidShow, &Delegate::didShow);
  }

 private:
  static std::string nameOf(const Id& vc) {
    auto s = cast<Screen>(vc);
    return s ? s->name() : "?";
  }
  Log* log_;
};

// A delegate that also answers the edge swipe's and the back button's questions.
class AnsweringDelegate : public Delegate {
  VELNORIA_OBJECT(AnsweringDelegate, Delegate)
 public:
  using Delegate::Delegate;
  bool shouldContinuePop(Id) { return continuePop; }
  bool backPressed(Id) { return backPops; }
  static void registerMethods(platform::MethodTable<AnsweringDelegate>& t) {
    t.method(ZJNavigationControllerMessages::kShouldContinuePop, &AnsweringDelegate::shouldContinuePop);
    t.method(ZJNavigationControllerMessages::kBackPressed, &AnsweringDelegate::backPressed);
  }
};

// A ZJNavigationController from its nib on a 320 × 480 screen, in a shown window, with a recording
// root.
struct NavigationFixture : ::testing::Test {
  platform::testkit::TestEnvironment env;
  Log log;
  std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
  std::shared_ptr<Screen> root = std::make_shared<Screen>("root", &log);
  std::shared_ptr<ZJNavigationController> nav;

  void SetUp() override {
    UIScreen::mainScreen()->setSize(CGSizeMake(320, 480));
    nav = ZJNavigationController::createInstanceWithNibNameRootControllerFrameBarSizeBarBKImage(
        std::nullopt, root, CGRectMake(0, 0, 320, 480), CGSizeMake(0, 44), nullptr);
    ASSERT_TRUE(nav);
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    settle();
    log.clear();
  }
  void TearDown() override {
    // Every animation ends, so nothing keeps what it animates.
    settle();
  }
  // Lets every transition and animation run out.
  void settle() { env.fastForwardBy(2); }
  std::shared_ptr<Screen> screen(const std::string& name) { return std::make_shared<Screen>(name, &log); }
  // Pushes and lets the push end.
  std::shared_ptr<Screen> pushed(const std::string& name, bool animated = true) {
    auto s = screen(name);
    nav->pushViewControllerAnimated(s, animated);
    settle();
    return s;
  }
  Log take() {
    Log out = std::move(log);
    log.clear();
    return out;
  }
  std::shared_ptr<UIScreenEdgePanGestureRecognizer> edgePan() const {
    for (const auto& g : nav->view()->gestureRecognizers())
      if (auto edge = std::dynamic_pointer_cast<UIScreenEdgePanGestureRecognizer>(g)) return edge;
    return nullptr;
  }
  // A swipe from the left edge that ends at `fraction` of the width (the clock stands still).
  bool swipe(double fraction) {
    auto edge = edgePan();
    if (!edge) return false;
    const double y = 240, w = nav->view()->bounds().size.width;
    if (!edge->simulatePanState(UIGestureRecognizerStateBegan, CGPointMake(5, y))) return false;
    edge->simulatePanState(UIGestureRecognizerStateChanged, CGPointMake(5 + fraction * w, y));
    edge->simulatePanState(UIGestureRecognizerStateEnded, CGPointMake(5 + fraction * w, y));
    return true;
  }
};

// The x of a view's frame as the screen shows it now.
inline double shownX(const UIView& view) {
  return view.layer()->presentationDoubleForKeyPath("position.x") - view.bounds().size.width / 2;
}

}  // namespace navtest
