// The reporting view: moves in the view tree and touches told to a delegate, each message only
// when the delegate answers it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interface/ZJView.h"
#include "tests/interface/InterfaceTestSupport.h"

using platform::testkit::TestEnvironment;

namespace {
// Tells the three possible targets of a move apart. A null target is "nil", and whatever is not a
// UIWindow counts as "superview", so one helper serves both will-move messages.
std::string nameOf(const Id& view) {
  if (!view) return "nil";
  return cast<UIWindow>(view) ? "window" : "superview";
}

// Answers every message.
class Everything : public NSObject {
  VELNORIA_OBJECT(Everything, NSObject)
 public:
  std::vector<std::string> log;
  // Must be set before the first message arrives: note() compares the reported view with it, and
  // an unset pointer would fail on every message.
  std::shared_ptr<ZJView> expected;
  void willMoveSuper(std::shared_ptr<ZJView> v, const Id& to) { note(v, "willMoveToSuperview " + nameOf(to)); }
  void didMoveSuper(std::shared_ptr<ZJView> v) {
    // Reads the view's state at the moment of the message, so the log also proves that the tree
    // has already changed when a did-move message is sent.
    note(v, std::string("didMoveToSuperview ") + (v->superview() ? "in" : "out"));
  }
  void willMoveWindow(std::shared_ptr<ZJView> v, const Id& to) { note(v, "willMoveToWindow " + nameOf(to)); }
  void didMoveWindow(std::shared_ptr<ZJView> v) { note(v, std::string("didMoveToWindow ") + (v->window() ? "in" : "out")); }
  void began(std::shared_ptr<ZJView> v, std::shared_ptr<NSArray> touches, std::shared_ptr<UIEvent> e) {
    // The " event" suffix appears only for a non-null event, so a lost event shows up as a
    // different log line.
    note(v, "touchesBegan " + std::to_string(touches->count()) + (e ? " event" : ""));
  }
  void ended(std::shared_ptr<ZJView> v, std::shared_ptr<NSArray> touches, std::shared_ptr<UIEvent> e) {
    note(v, "touchesEnded " + std::to_string(touches->count()) + (e ? " event" : ""));
  }
  // Ties each message to the method that answers it. A message without an entry here counts as
  // unanswered, which is the whole difference between this class and Some.
  static void registerMethods(platform::MethodTable<Everything>& t) {
    t.method(ZJViewDelegate::kWillMoveToSuperview, &Everything::willMoveSuper);
    t.method(ZJViewDelegate::kDidMoveToSuperview, &Everything::didMoveSuper);
    t.method(ZJViewDelegate::kWillMoveToWindow, &Everything::willMoveWindow);
    t.method(ZJViewDelegate::kDidMoveToWindow, &Everything::didMoveWindow);
    t.method(ZJViewDelegate::kTouchesBegan, &Everything::began);
    t.method(ZJViewDelegate::kTouchesEnded, &Everything::ended);
  }

 private:
  void note(const std::shared_ptr<ZJView>& v, std::string what) {
    // A mismatch is recorded without leaving the function, so the log stays complete and the order
    // can still be compared.
    EXPECT_EQ(v, expected);
    log.push_back(std::move(what));
  }
};

// Answers only the superview moves and the end of a touch.
class Some : public NSObject {
  VELNORIA_OBJECT(Some, NSObject)
 public:
  std::vector<std::string> log;
  void willMoveSuper(std::shared_ptr<ZJView>, const Id& to) { log.push_back("willMoveToSuperview " + nameOf(to)); }
  void ended(std::shared_ptr<ZJView>, std::shared_ptr<NSArray>, std::shared_ptr<UIEvent>) { log.push_back("touchesEnded"); }
  // Two entries only. The other four messages have no method here, so the view has to find that
  // out before it sends them.
  static void registerMethods(platform::MethodTable<Some>& t) {
    t.method(ZJViewDelegate::kWillMoveToSuperview, &Some::willMoveSuper);
    t.method(ZJViewDelegate::kTouchesEnded, &Some::ended);
  }
};

// Counts the touches that reach the view's superview (the base handling passes them on).
class Counter : public UIView {
  VELNORIA_OBJECT(Counter, UIView)
 public:
  using UIView::UIView;
  int began = 0, ended = 0;
  // Neither override calls the base, so a touch ends here. The counters count calls, not the
  // touches in the set.
  void touchesBeganWithEvent(const UITouchSet&, const std::shared_ptr<UIEvent>&) override { ++began; }
  void touchesEndedWithEvent(const UITouchSet&, const std::shared_ptr<UIEvent>&) override { ++ended; }
};

struct Stage {
  std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
  std::shared_ptr<Counter> holder = std::make_shared<Counter>(CGRectMake(0, 0, 320, 480));
  std::shared_ptr<ZJView> view = std::make_shared<ZJView>(CGRectMake(10, 10, 100, 100));
  Stage() {
    // A window starts hidden, and hit testing skips hidden views, so the simulated touch needs it
    // shown.
    window->setHidden(false);
    window->addSubview(holder);
  }
  // Into the window's tree, a finger on the view, and out again.
  void play() {
    // The holder is already in the window, so this one call changes both the superview and the
    // window of the view and sets off both pairs of move messages. The removal below does the same
    // in reverse.
    holder->addSubview(view);
    // The view covers 10 to 110 on both axes, so both ends of the touch lie inside it and it gets
    // the beginning as well as the end.
    window->simulateTouchFromTo({20, 20}, {30, 30});
    view->removeFromSuperview();
  }
};
}  // namespace

TEST(ReportingView, ADelegateHearsEveryMoveAndTouchInOrder) {
  TestEnvironment env;
  Stage s;
  auto d = std::make_shared<Everything>();
  d->expected = s.view;
  s.view->setDelegate(d);
  s.play();
  // The window pair is nested inside the superview pair, on the way in and on the way out. Code
  // that reacts to the did-move to a superview can therefore rely on the window being settled.
  EXPECT_EQ(d->log, (std::vector<std::string>{
                        "willMoveToSuperview superview", "willMoveToWindow window", "didMoveToWindow in",
                        "didMoveToSuperview in", "touchesBegan 1 event", "touchesEnded 1 event",
                        "willMoveToSuperview nil", "willMoveToWindow nil", "didMoveToWindow out",
                        "didMoveToSuperview out"}));
  EXPECT_EQ(s.holder->began, 1) << "the touches still go on to the next responder";
  EXPECT_EQ(s.holder->ended, 1);
}

TEST(ReportingView, OnlyAnsweredMessagesAreSentAndWithoutADelegateItIsAPlainView) {
  TestEnvironment env;
  {
    Stage s;
    auto d = std::make_shared<Some>();
    s.view->setDelegate(d);
    s.play();
    // Compared with the full log above, the window moves, the did-move messages and the start of
    // the touch are missing, yet the holder below still receives that start.
    EXPECT_EQ(d->log, (std::vector<std::string>{"willMoveToSuperview superview", "touchesEnded",
                                                "willMoveToSuperview nil"}));
    EXPECT_EQ(s.holder->began, 1);
  }
  // The first pass never sets a delegate; the second sets one that dies at the end of its
  // statement, because the view does not own it. Both must act alike: no message, no crash,
  // touches passed on.
  for (bool gone : {false, true}) {
    Stage s;
    if (gone) s.view->setDelegate(std::make_shared<Everything>());  // not kept: gone at once
    s.play();
    EXPECT_EQ(s.holder->began, 1);
    EXPECT_EQ(s.holder->ended, 1);
    EXPECT_FALSE(s.view->superview());
  }
}
