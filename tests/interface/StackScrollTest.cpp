// The stack scroll container: pushes and pops with the minus position, the drag's steps, every
// way a drag ends with its snap and bounce, touches, turning the handset and memory warnings.
// Panels are 477 points wide on a 1024 x 768 screen; once the first panel stands at the minus
// position the container is 146 points wider to the left (1170 wide, MinusX 0, StartX 146).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "interface/ZJStackScrollViewController.h"
#include "tests/interface/InterfaceTestSupport.h"

using interfacetest::titleOf;
using platform::testkit::TestEnvironment;

namespace {

// A delegate that logs what the container tells it and may veto one-finger drags.
class StackDelegate : public NSObject {
  VELNORIA_OBJECT(StackDelegate, NSObject)
 public:
  // Entries are kept in arrival order, so comparing the whole vector checks both which messages
  // came and in what sequence. Tests clear it to drop what their own set-up caused.
  std::vector<std::string> log;
  bool veto = false;
  // Joins the titles in the order the container hands them over. Dropping C and D from a stack
  // gives "pop D,C", so the topmost panel is expected first.
  void willPop(const Id& controllers, const Id&) {
    std::string names;
    if (auto list = cast<NSArray>(controllers))
      for (std::size_t i = 0; i < list->count(); ++i) names += (i ? "," : "") + titleOf(list->objectAtIndex(i));
    log.push_back("pop " + names);
  }
  bool shouldReceive(const Id&, const Id& touch) {
    // A failed cast gets its own text, so a call with a wrong or null argument cannot pass for a
    // proper "asked" in the comparisons.
    log.push_back(cast<UITouch>(touch) ? "asked" : "asked without touch");
    return !veto;
  }
  void minusPos(bool value) { log.push_back(value ? "minus yes" : "minus no"); }
  // The methods are bound to the selector constants of the delegate protocol, which lets the
  // container reach them by message name instead of through a C++ base class.
  static void registerMethods(platform::MethodTable<StackDelegate>& t) {
    t.method(ZJStackScrollViewControllerDelegate::kWillPop, &StackDelegate::willPop);
    t.method(ZJStackScrollViewControllerDelegate::kShouldGestureReceiveTouch, &StackDelegate::shouldReceive);
    t.method(ZJStackScrollViewControllerDelegate::kMinusPosChanged, &StackDelegate::minusPos);
  }
};

// A panel controller that logs the rotation messages it hears.
class Panel : public UIViewController {
  VELNORIA_OBJECT(Panel, UIViewController)
 public:
  std::vector<std::string>* log = nullptr;
  void willAnimate(std::int64_t o, double) { log->push_back(title() + " will " + std::to_string(o)); }
  void didRotate(std::int64_t from) { log->push_back(title() + " did from " + std::to_string(from)); }
  static void registerMethods(platform::MethodTable<Panel>& t) {
    t.method("willAnimateRotationToInterfaceOrientation:duration:", &Panel::willAnimate);
    t.method("didRotateFromInterfaceOrientation:", &Panel::didRotate);
  }
};

// Shared scene for the tests. Panels are pushed through push or stackOf, time is moved by settle,
// and the results are read back as short strings by layout, bounces and stackTitles, so one
// comparison covers the whole stack.
class StackScroll : public ::testing::Test {
 protected:
  // Declared first, so it is built before the stack, window and panels and destroyed after them.
  TestEnvironment env;
  std::shared_ptr<ZJStackScrollViewController> stack;
  std::shared_ptr<StackDelegate> delegate;
  std::shared_ptr<UIWindow> window;
  // Keeps each panel made by panel(), in order of making. It is not a mirror of the stack: popped
  // panels stay here, and so do ones that were never pushed, so an index here can differ from the
  // stack index.
  std::vector<std::shared_ptr<UIViewController>> panels;
  std::vector<std::string> rotations;

  // Also called by hand from the table test to get a fresh stack and delegate for each row. It
  // leaves panels alone, so such a caller has to clear them itself.
  void SetUp() override {
    UIScreen::mainScreen()->setSize(CGSizeMake(1024, 768));
    stack = std::make_shared<ZJStackScrollViewController>();
    delegate = std::make_shared<StackDelegate>();
    stack->setDelegate(delegate);
  }
  void showInWindow() {
    window = std::make_shared<UIWindow>(CGRectMake(0, 0, 1024, 768));
    window->setRootViewController(stack);
    window->makeKeyAndVisible();
  }
  std::shared_ptr<UIViewController> panel(const std::string& name) {
    auto vc = std::make_shared<Panel>();
    vc->setTitle(name);
    // All panels write to the one fixture vector, so the order of messages between different
    // panels is recorded too.
    vc->log = &rotations;
    vc->view()->setFrame(CGRectMake(0, 0, 477, 768));
    panels.push_back(vc);
    return vc;
  }
  // A panel pushed by the last one (the first one starts the stack).
  void push(const std::string& name) {
    // The invoker is copied before panel(name) appends to the vector. Read afterwards, back()
    // would be the new panel itself. An empty vector gives a null invoker, which also sets the
    // stack-start flag.
    auto invoker = panels.empty() ? nullptr : panels.back();
    stack->pushControllerInvokeByControllerIsStackStart(panel(name), invoker, invoker == nullptr);
  }
  void settle() {
    // One second is longer than the 0.3 s push and the snaps and bounces used here. Running until
    // idle then handles work that was queued by the endings.
    env.fastForwardBy(1);
    env.runUntilIdle();
  }
  // Panels named A, B, ... pushed one after the other, each push run to its end.
  void stackOf(int n) {
    for (int i = 0; i < n; ++i) {
      push(std::string(1, static_cast<char>('A' + i)));
      settle();
    }
  }
  // Puts a panel at a place that pushes alone would not produce. It goes through the stack item,
  // and layout then checks that the controller's view has the same frame.
  void setX(std::int64_t index, double x) {
    auto item = stack->itemAtIndex(index);
    CGRect f = item->frame();
    f.origin.x = x;
    item->setFrame(f);
  }
  // "A 0 B 693": each panel with the x of its view, a hidden one in parentheses.
  std::string layout() const {
    std::string out;
    for (const auto& item : stack->arStackItems()) {
      if (!out.empty()) out += " ";
      const std::string name = item->ctrl()->title();
      // Hidden is the item's own flag, not a matter of position: a panel at x 1170 is outside the
      // container yet still printed with its x. Hidden panels skip the checks below, since their
      // views may have been taken out of the container.
      if (item->hidden()) {
        out += "(" + name + ")";
        continue;
      }
      EXPECT_EQ(item->ctrl()->view()->frame(), item->frame()) << name;
      EXPECT_EQ(item->ctrl()->view()->superview(), stack->view()) << name;
      // The cast cuts off fractions, so 693.9 would read 693. Where exact equality matters,
      // viewFrames compares the full rectangles.
      out += name + " " + std::to_string(static_cast<int>(item->ctrl()->view()->frame().origin.x));
    }
    return out;
  }
  // "B bounceAnimation -10; C bounceAnimationRight -20": the bounces running on the panels.
  std::string bounces() const {
    std::string out;
    for (const auto& item : stack->arStackItems()) {
      auto layer = item->ctrl()->view()->layer();
      auto keys = layer->animationKeys();
      // Sorting makes the text independent of the order in which the layer lists its keys.
      std::sort(keys.begin(), keys.end());
      for (const auto& key : keys) {
        auto a = cast<CABasicAnimation>(layer->animationForKey(key));
        // rfind with start 0 can match at the very beginning only, so this keeps keys that start
        // with "bounce" and skips other animations, such as those of the snap.
        if (!a || key.rfind("bounce", 0) != 0) continue;
        EXPECT_EQ(a->keyPath(), "position.x");
        EXPECT_TRUE(a->autoreverses());
        auto to = cast<NSNumber>(a->toValue()), from = cast<NSNumber>(a->fromValue());
        if (!to || !from) {
          ADD_FAILURE() << key << " does not move by numbers";
          continue;
        }
        // The signed distance of the bounce: from 693 to 683 gives -10, a move to the left, and a
        // positive number is a move to the right.
        const double offset = to->doubleValue() - from->doubleValue();
        if (!out.empty()) out += "; ";
        out += item->ctrl()->title() + " " + key + " " + std::to_string(static_cast<int>(offset));
      }
    }
    return out;
  }
  std::vector<CGRect> viewFrames() const {
    std::vector<CGRect> frames;
    for (const auto& item : stack->arStackItems()) frames.push_back(item->ctrl()->view()->frame());
    return frames;
  }
  std::string stackTitles() const {
    auto list = stack->viewControllersStack();
    // A stack without panels is expected to give a null list, not an empty one, and "nil" keeps
    // the two apart.
    if (!list) return "nil";
    std::string out;
    for (std::size_t i = 0; i < list->count(); ++i) out += (i ? "," : "") + titleOf(list->objectAtIndex(i));
    return out;
  }
  // The height is the same for all touches because the drags here differ in x alone.
  CGPoint at(double x) const { return CGPointMake(x, 300); }
};

}  // namespace

TEST_F(StackScroll, PushesSlideTheFirstPanelToTheMinusPositionAndPushingFromAMiddlePanelDropsTheLaterOnes) {
  showInWindow();
  EXPECT_EQ(stackTitles(), "nil");
  push("A");
  EXPECT_EQ(layout(), "A 0");
  EXPECT_FALSE(stack->isMinusPos());
  EXPECT_EQ(panels[0]->view()->layer()->shadowOffset(), CGSizeMake(10, 0));
  EXPECT_FLOAT_EQ(panels[0]->view()->layer()->shadowOpacity(), 0.4f);
  EXPECT_EQ(panels[0]->view()->layer()->shadowRadius(), 12);

  push("B");
  // Still in the old coordinates of the 1024-wide view: B is right-aligned at 1024 - 477 = 547 and
  // A has slid to -146. When the animation ends the view moves to -146 and both gain 146, giving 0
  // and 693, so nothing jumps on screen.
  EXPECT_EQ(layout(), "A -146 B 547");
  EXPECT_FALSE(stack->isMinusPos()) << "set when the animation ends";
  EXPECT_TRUE(delegate->log.empty());
  env.fastForwardBy(0.2);
  EXPECT_FALSE(stack->isMinusPos()) << "the push takes 0.3 s";
  settle();
  EXPECT_TRUE(stack->isMinusPos());
  EXPECT_EQ(delegate->log, (std::vector<std::string>{"minus yes"}));
  EXPECT_EQ(stack->view()->frame(), CGRectMake(-146, 0, 1170, 768));
  EXPECT_EQ(layout(), "A 0 B 693");
  EXPECT_EQ(stack->slideItemsStartXPos(), 146);
  EXPECT_EQ(stack->slideItemsMinusXPos(), 0);
  // The first panel's shadow falls to the right, at +10, and a later panel's to the left, at -10.
  EXPECT_EQ(panels[1]->view()->layer()->shadowOffset(), CGSizeMake(-10, 0));

  push("C");
  settle();
  EXPECT_EQ(layout(), "(A) B 0 C 693");
  EXPECT_EQ(panels[0]->view()->superview(), nullptr);
  push("D");
  EXPECT_EQ(layout(), "(A) B 0 C 0 D 693") << "the panel before the left one shows until the push ends";
  settle();
  EXPECT_EQ(layout(), "(A) (B) C 0 D 693");
  // The item before the left one is still tracked although its panel is hidden, as a drag to the
  // right may need to bring it back.
  EXPECT_EQ(stack->itemAtLeft2(), stack->itemAtIndex(1));

  delegate->log.clear();
  // Made first: making a panel grows `panels`, which would leave a reference into it dangling.
  auto e = panel("E");
  // B is at index 1, so C and D above it must go before E is added. Their views leave at once, and
  // the delegate hears of it before any animation time has passed.
  stack->pushControllerInvokeByControllerIsStackStart(e, panels[1], false);
  EXPECT_EQ(delegate->log, (std::vector<std::string>{"pop D,C"}));
  EXPECT_EQ(panels[2]->view()->superview(), nullptr);
  EXPECT_EQ(panels[3]->view()->superview(), nullptr);
  settle();
  EXPECT_EQ(layout(), "(A) B 0 E 693");
  EXPECT_EQ(stackTitles(), "A,B,E");
  // The index is the place in the stack, not in panels: E was made fifth but stands third. A
  // dropped controller gives -1.
  EXPECT_EQ(stack->indexOfViewController(panels[4]), 2);
  EXPECT_EQ(stack->indexOfViewController(panels[2]), -1);
}

TEST_F(StackScroll, PoppingTheSecondOfTwoBringsTheFirstBackAndShrinksTheView) {
  showInWindow();
  stackOf(2);
  delegate->log.clear();
  // A controller that is not in the stack must change nothing and send no message. It lands at
  // panels[2], so panels[1] below is still B.
  stack->popController(panel("not stacked"));
  EXPECT_TRUE(delegate->log.empty());
  stack->popController(panels[1]);
  EXPECT_EQ(delegate->log, (std::vector<std::string>{"pop B"}));
  // The view is still shifted by -146 at this point, so x 146 puts A at the screen's left edge.
  // Once the animation ends the view returns to x 0 and A to 0, the same place on screen.
  EXPECT_EQ(layout(), "A 146");
  EXPECT_EQ(panels[1]->view()->superview(), nullptr);
  settle();
  EXPECT_FALSE(stack->isMinusPos());
  EXPECT_EQ(delegate->log, (std::vector<std::string>{"pop B", "minus no"}));
  EXPECT_EQ(stack->view()->frame(), CGRectMake(0, 0, 1024, 768));
  EXPECT_EQ(layout(), "A 0");
  EXPECT_EQ(stack->slideItemsStartXPos(), 0);
  EXPECT_EQ(stack->slideItemsMinusXPos(), -146);
}

TEST_F(StackScroll, OutsideAWindowPushesAndPopsSettleAtOnce) {
  push("A");
  push("B");
  // No time has been advanced since the push: without a window the minus position is reached
  // within the call, where the windowed test has to wait for the animation.
  EXPECT_TRUE(stack->isMinusPos());
  EXPECT_EQ(stack->view()->frame(), CGRectMake(-146, 0, 1024 + 146, 768));
  EXPECT_EQ(layout(), "A 0 B 693");
  push("C");
  EXPECT_EQ(layout(), "A 0 B 0 C 693") << "the last step shows the window fields again";
  settle();
  EXPECT_EQ(layout(), "(A) B 0 C 693") << "hidden when the push's animation ends";
  stack->popController(panels[2]);
  EXPECT_EQ(layout(), "A 0 B 693");
  stack->popController(panels[1]);
  EXPECT_FALSE(stack->isMinusPos());
  EXPECT_EQ(layout(), "A 0");
  EXPECT_EQ(stack->view()->frame(), CGRectMake(0, 0, 1024, 768));
  settle();
  EXPECT_EQ(layout(), "A 0");
  // Each pop is announced before the change of the minus position it causes, and popping C causes
  // none because B still stands beside A.
  EXPECT_EQ(delegate->log, (std::vector<std::string>{"minus yes", "pop C", "pop B", "minus no"}));
  stack->popController(panels[0]);
  EXPECT_EQ(stackTitles(), "nil");
}

TEST_F(StackScroll, DragStepsFollowTheFingerAtThreeFifthsPinnedAndClamped) {
  showInWindow();
  stackOf(2);
  auto pan = stack->panRecognizer();
  ASSERT_TRUE(pan->simulatePanState(UIGestureRecognizerStateBegan, at(600)));
  EXPECT_EQ(layout(), "A 0 B 693") << "the began event moves nothing";
  EXPECT_EQ(stack->lastTouchPoint(), 600);
  pan->simulatePanState(UIGestureRecognizerStateChanged, at(700));
  // Three fifths of 100 is 60, so B goes from 693 to 753, and A follows at 753 - 477 = 276 to stay
  // joined to its left edge.
  EXPECT_EQ(layout(), "A 276 B 753") << "100 points right move the right panel 60, the left one rides on it";
  EXPECT_EQ(stack->dragDirection(), "RIGHT");
  pan->simulatePanState(UIGestureRecognizerStateCancelled, at(700));
  settle();

  // The left panel pinned, the right one sticking out: only the right one moves, never past
  // right-aligned.
  stack->popController(panels[0]);
  // With the list empty the next push has no invoker and starts a new stack. Otherwise it would
  // name a panel that has just been popped.
  panels.clear();
  stackOf(2);
  setX(1, 800);
  ASSERT_TRUE(pan->simulatePanState(UIGestureRecognizerStateBegan, at(600)));
  pan->simulatePanState(UIGestureRecognizerStateChanged, at(500));
  // Three fifths of -100 is -60, so 800 becomes 740. At 300 the offset is -180, which would give
  // 620, but the panel stops at the right-aligned 693.
  EXPECT_EQ(layout(), "A 0 B 740");
  pan->simulatePanState(UIGestureRecognizerStateChanged, at(300));
  EXPECT_EQ(layout(), "A 0 B 693");
  pan->simulatePanState(UIGestureRecognizerStateEnded, at(300));
  // The end of the drag resets its state: -1 stands for no touch, and the direction is empty until
  // the next drag.
  EXPECT_EQ(stack->lastTouchPoint(), -1.0);
  EXPECT_EQ(stack->dragDirection(), "");
}

TEST_F(StackScroll, ThePairShiftsAlongTheStackAndAReversalAnchorsAgain) {
  showInWindow();
  stackOf(5);
  EXPECT_EQ(layout(), "(A) (B) (C) D 0 E 693");
  // x 1170 is the container's full width, so E lies just past its right edge and a drag to the
  // right has to work on the pair before it.
  setX(4, 1170);
  auto pan = stack->panRecognizer();
  ASSERT_TRUE(pan->simulatePanState(UIGestureRecognizerStateBegan, at(600)));
  pan->simulatePanState(UIGestureRecognizerStateChanged, at(650));
  // The right panel is off-screen: the pair moves one panel back, the one before comes in.
  EXPECT_EQ(stack->itemAtLeft2(), stack->itemAtIndex(1));
  EXPECT_EQ(stack->itemAtLeft(), stack->itemAtIndex(2));
  EXPECT_EQ(stack->itemAtRight(), stack->itemAtIndex(3));
  EXPECT_EQ(stack->itemAtRight2(), stack->itemAtIndex(4));
  EXPECT_EQ(layout(), "(A) B 0 C 0 D 0 E 1170");
  EXPECT_EQ(stack->displacementPosition(), 30);

  // A was already hidden, so the check further down would pass without any work being done.
  // Showing it first proves that the shift itself hides the item two places before the new
  // itemAtLeft2.
  stack->itemAtIndex(0)->setHidden(false);
  // The finger is 10 points back from its furthest point but still 40 right of its start at 600.
  // Three fifths of 40 is the 24 that displacementPosition shows, here with a minus sign.
  pan->simulatePanState(UIGestureRecognizerStateChanged, at(640));
  // Reversal: anchored at once, and with the left panel pinned the pair moves on again.
  EXPECT_EQ(stack->dragDirection(), "LEFT");
  EXPECT_EQ(stack->itemAtLeft2(), stack->itemAtIndex(2));
  EXPECT_EQ(stack->itemAtLeft(), stack->itemAtIndex(3));
  EXPECT_EQ(stack->itemAtRight(), stack->itemAtIndex(4));
  EXPECT_EQ(stack->itemAtRight2(), nullptr);
  EXPECT_EQ(stack->displacementPosition(), -24);
  EXPECT_EQ(stack->posOfItemAtRightAtTouchBegan(), CGPointMake(1170, 0));
  EXPECT_TRUE(stack->itemAtIndex(0)->hidden()) << "two before the new itemAtLeft2";
  EXPECT_EQ(layout(), "(A) B 0 C 0 D 0 E 1170") << "still right of where the drag began: E stays off-screen";
}

TEST_F(StackScroll, EveryWayADragEndsSnapsAndBouncesAsItShould) {
  struct Row {
    const char* name;
    int panels;
    // Applied after the pushes have settled. Panels not listed keep their resting places, which
    // for two panels are 0 and 693.
    std::vector<std::pair<int, double>> start;  // panel index, x
    std::vector<double> path;                   // finger x: began, changes, ended at the last
    const char* after;                          // the layout once the snap has ended
    const char* bounce;                         // the bounces then running
  };
  // The L rows end a drag to the left, the R rows one to the right. In L3, B goes from 800 to 740
  // and snaps to 693 with no bounce. In L4, B already rests at 693, cannot follow the finger and
  // bounces. In R2, the last step would put C at 1077 + 120 = 1197, past the width of 1170, so it
  // comes to rest off-screen. In R1, A stops at StartX, which reads 0 once the view has shrunk
  // back.
  const Row rows[] = {
      {"L1 a lone panel", 1, {}, {500, 400}, "A 0", ""},
      {"L2 first panel short of StartX", 2, {{0, 80}, {1, 557}}, {600, 550}, "A 0 B 477", ""},
      {"L3 right panel sticks out", 2, {{1, 800}}, {600, 500}, "A 0 B 693", ""},
      {"L4 right panel short of the edge", 2, {}, {600, 500}, "A 0 B 693",
       "A bounceAnimationLeft 10; B bounceAnimationRight 10"},
      {"L5 right panel right-aligned", 2, {{1, 800}}, {600, 500, 300}, "A 0 B 693", ""},
      {"L6 left panel mostly in view", 3, {{1, 800}, {2, 1170}}, {600, 590}, "(A) B 693 C 1170",
       "B bounceAnimation -10; C bounceAnimationRight -20"},
      {"L7 left panel slides to MinusX", 3, {{1, 300}, {2, 777}}, {600, 590}, "(A) B 0 C 693", "C bounceAnimation -10"},
      {"R0 no panel", 0, {}, {100, 200}, "", ""},
      {"R1 first panel back to StartX", 2, {{0, 80}, {1, 557}}, {600, 650}, "A 0 B 477", ""},
      {"R2 right panel off-screen", 3, {{1, 600}, {2, 1077}}, {600, 700, 800}, "A 0 B 693 C 1170", ""},
      {"R3 right panel under the left one", 3, {{2, 1170}}, {600, 650}, "A 0 B 477 C 1170",
       "A bounceAnimationLeft 10; B bounceAnimationRight 10"},
      {"R4 first panel with the right one beside it", 3, {{2, 1170}}, {600, 1000, 1800}, "A 0 B 477 C 1170",
       "A bounceAnimationLeft 10"},
      {"R5 the panel before comes back", 4, {{2, 300}, {3, 777}}, {600, 650}, "A 0 B 0 C 477 D 1170",
       "B bounceAnimation_itemAtLeft2 10; C bounceAnimationLeft 10"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A new stack and delegate per row, so positions and running animations of one row cannot leak
    // into the next. The clearing after it makes the first push start a stack.
    SetUp();
    panels.clear();
    showInWindow();
    stackOf(row.panels);
    for (const auto& [index, x] : row.start) setX(index, x);
    std::vector<CGPoint> path;
    for (double x : row.path) path.push_back(at(x));
    ASSERT_TRUE(stack->panRecognizer()->simulatePan(path));
    // Chosen to fall between the two phases: the snap has ended by now and its bounce is still
    // running, so both can be checked at the same moment.
    env.fastForwardBy(0.25);
    env.runUntilIdle();
    EXPECT_EQ(layout(), row.after);
    EXPECT_EQ(bounces(), row.bounce);
    // Taken while the bounce runs and compared after it has ended. Equal frames show that the
    // bounce animates the layer alone and leaves the panels where the snap put them.
    const auto frames = viewFrames();
    settle();
    EXPECT_EQ(viewFrames(), frames) << "a bounce moves no frame";
    EXPECT_EQ(bounces(), "");
  }
}

TEST_F(StackScroll, ABounceNeverRunsWhenANewDragBeganBeforeTheSnapEnded) {
  showInWindow();
  stackOf(2);
  auto pan = stack->panRecognizer();
  ASSERT_TRUE(pan->simulatePan({at(600), at(500)}));
  // Stops inside the snap of the same drag that makes both panels bounce in row L4. Together with
  // the 0.15 s below this comes to 0.25 s, the moment at which that row sees its bounces, so an
  // empty result is due to the new drag.
  env.fastForwardBy(0.1);
  ASSERT_TRUE(pan->simulatePanState(UIGestureRecognizerStateBegan, at(600)));
  pan->simulatePanState(UIGestureRecognizerStateChanged, at(590));
  env.fastForwardBy(0.15);
  env.runUntilIdle();
  EXPECT_EQ(bounces(), "");
}

TEST_F(StackScroll, PullingTheFirstPanelFarRightDropsTheOthersWithoutTellingTheDelegate) {
  showInWindow();
  stackOf(2);
  delegate->log.clear();
  // The 60 points take A from 0 to 276, well beyond StartX at 146, and letting go there drops B.
  // The log shows that the delegate is asked about the touch and told of the minus change, but
  // gets no willPop.
  ASSERT_TRUE(stack->panRecognizer()->simulatePan({at(600), at(700)}));
  EXPECT_EQ(stackTitles(), "A");
  EXPECT_EQ(panels[1]->view()->superview(), nullptr);
  EXPECT_EQ(stack->itemAtRight(), nullptr);
  settle();
  EXPECT_EQ(layout(), "A 0");
  EXPECT_EQ(delegate->log, (std::vector<std::string>{"asked", "minus no"})) << "no pop message";
}

TEST_F(StackScroll, TouchesOnTheRightPanelStartNoDragAndTheDelegateVetoesOneFingerOnly) {
  showInWindow();
  stackOf(1);
  auto right = std::make_shared<UIViewController>();
  right->view()->setFrame(CGRectMake(0, 0, 300, 500));
  stack->setRightPanelViewController(right);
  // Right-aligned and stretched to the full height: 1024 - 300 = 724, and the 500 points it was
  // made with become 768.
  EXPECT_EQ(right->view()->frame(), CGRectMake(724, 0, 300, 768));
  // 17 is 1 + 16, a flexible left margin and a flexible height, which keep the panel at the right
  // edge when the view changes size.
  EXPECT_EQ(right->view()->autoresizingMask(), 17u);
  ASSERT_FALSE(stack->view()->subviews().empty());
  // The first subview is drawn at the back, so the stacked panels slide over the right panel.
  EXPECT_EQ(stack->view()->subviews().front(), right->view());
  auto one = stack->panRecognizer();
  auto two = stack->panRecognizerTwoFinger();
  struct Case {
    const char* name;
    bool veto;
    std::shared_ptr<UIPanGestureRecognizer> recognizer;
    std::size_t fingers;
    double x;
    bool begins;
  };
  // x 900 falls on the right panel, which covers 724 to 1024, and x 100 on panel A, which covers 0
  // to 477.
  const Case cases[] = {
      {"one finger on the right panel", false, one, 1, 900, false},
      {"two fingers on the right panel", false, two, 2, 900, false},
      {"one finger on a panel", false, one, 1, 100, true},
      {"two fingers on a panel", false, two, 2, 100, true},
      {"one finger vetoed", true, one, 1, 100, false},
      {"two fingers not vetoed", true, two, 2, 100, true},
      {"two fingers on the one-finger recogniser", false, one, 2, 100, false},
      {"one finger on the two-finger recogniser", false, two, 1, 100, false},
  };
  for (const auto& c : cases) {
    delegate->veto = c.veto;
    delegate->log.clear();
    EXPECT_EQ(c.recognizer->simulatePan({at(c.x), at(c.x - 10)}, c.fingers), c.begins) << c.name;
    settle();
    const bool asked = std::count(delegate->log.begin(), delegate->log.end(), "asked") > 0;
    // The delegate is consulted when one finger touches a panel through the one-finger recogniser,
    // whether it then vetoes or not. Touches on the right panel and two-finger drags are decided
    // without it.
    EXPECT_EQ(asked, c.recognizer == one && c.fingers == 1 && c.x == 100) << c.name;
  }
}

TEST_F(StackScroll, TurningPlacesTheRightAndLeftPanelsAndTellsTheShownControllers) {
  showInWindow();
  stackOf(3);
  ASSERT_TRUE(UIApplication::sharedApplication()->simulateRotationToInterfaceOrientationDuration(
      UIInterfaceOrientationLandscapeLeft, 0.3));
  // The left panel at MinusX stays; the right one joins its right edge.
  EXPECT_EQ(layout(), "(A) B 0 C 477");
  EXPECT_EQ(rotations, (std::vector<std::string>{"B will 4", "C will 4"}));
  settle();
  // The message before the turn goes to the shown panels B and C, while the one after it reaches
  // the hidden A as well.
  EXPECT_EQ(rotations, (std::vector<std::string>{"B will 4", "C will 4", "A did from 1", "B did from 1", "C did from 1"}));
}

TEST_F(StackScroll, TurningPutsTheLeftPanelAtMinusXAndLaterPanelsOffScreen) {
  showInWindow();
  stackOf(3);
  setX(2, 1170);
  // With C off-screen the pair moves back to A and B, so the turn below meets a stack whose later
  // panel C is out of sight.
  ASSERT_TRUE(stack->panRecognizer()->simulatePan({at(600), at(650)}));
  settle();
  EXPECT_EQ(layout(), "A 0 B 477 (C)");
  rotations.clear();
  ASSERT_TRUE(UIApplication::sharedApplication()->simulateRotationToInterfaceOrientationDuration(
      UIInterfaceOrientationPortrait, 0.3));
  EXPECT_EQ(stack->view()->frame(), CGRectMake(0, 0, 768, 1024));
  // In the 768-wide view the right panel is right-aligned again: 768 - 477 = 291. The hidden C is
  // parked at x 768, just past the edge.
  EXPECT_EQ(layout(), "A 0 B 291 (C)");
  EXPECT_EQ(stack->itemAtIndex(2)->frame(), CGRectMake(768, 0, 477, 1024));
  EXPECT_EQ(stack->itemAtIndex(1)->frame().size.height, 1024);
  EXPECT_EQ(rotations, (std::vector<std::string>{"A will 1", "B will 1"}));
}

TEST_F(StackScroll, AMemoryWarningOutsideAWindowUnloadsTheViewAndTheNextLoadShowsThePanelsAgain) {
  stackOf(3);
  EXPECT_EQ(layout(), "(A) B 0 C 693");
  UIApplication::sharedApplication()->simulateMemoryWarning();
  EXPECT_FALSE(stack->isViewLoaded());
  delegate->log.clear();
  auto v = stack->view();
  // The two subviews are the shown panels B and C. The hidden A is not put back into the
  // hierarchy.
  EXPECT_EQ(v->subviews().size(), 2u);
  EXPECT_EQ(stack->panRecognizer()->view(), v);
  EXPECT_EQ(stack->panRecognizerTwoFinger()->view(), v);
  // The reloaded view is checked after pending work has run, including the return to the minus
  // position and its message to the delegate.
  env.runUntilIdle();
  EXPECT_EQ(v->frame(), CGRectMake(-146, 0, 1170, 768));
  EXPECT_EQ(delegate->log, (std::vector<std::string>{"minus yes"}));
  EXPECT_EQ(layout(), "(A) B 0 C 693");

  showInWindow();
  UIApplication::sharedApplication()->simulateMemoryWarning();
  EXPECT_TRUE(stack->isViewLoaded()) << "a view in a window stays";
}
