// The screen's event delivery: which view a finger's tap, swipe or drag reaches, views in front
// that cover others, rows selected by a tap, and scroll views that follow a finger and glide to
// rest on the clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/TestEnvironment.h"
#include "platform/ui/UIKit.h"
#include "platform/ui/UITouchDelivery.h"

using platform::testkit::TestEnvironment;
using namespace platform::ui;

namespace {

class Counter : public NSObject {
  VELNORIA_OBJECT(Counter, NSObject)
 public:
  int taps = 0;
  void tapped() { ++taps; }
  static void registerMethods(platform::MethodTable<Counter>& t) { t.method("tapped", &Counter::tapped); }
};

class Rows : public UITableViewDataSource, public UITableViewDelegate {
 public:
  std::vector<std::int64_t> selected;
  std::int64_t tableViewNumberOfRowsInSection(UITableView&, std::int64_t) override { return 20; }
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView&, const std::shared_ptr<NSIndexPath>& ip) override {
    auto cell = std::make_shared<UITableViewCell>();
    cell->textLabel()->setText("row " + std::to_string(ip->row()));
    return cell;
  }
  void tableViewDidSelectRowAtIndexPath(UITableView&, const std::shared_ptr<NSIndexPath>& ip) override {
    selected.push_back(ip->row());
  }
};

class Recorder : public UIScrollViewDelegate {
 public:
  std::vector<std::string> calls;
  void scrollViewWillBeginDragging(UIScrollView&) override { calls.push_back("begin"); }
  void scrollViewDidEndDraggingWillDecelerate(UIScrollView&, bool d) override {
    calls.push_back(d ? "end, decelerates" : "end");
  }
  void scrollViewDidEndDecelerating(UIScrollView&) override { calls.push_back("rest"); }
};

struct Screen {
  std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
  std::shared_ptr<Counter> counter = std::make_shared<Counter>();
  Screen() { window->makeKeyAndVisible(); }
  ~Screen() { window->setHidden(true); }
  std::shared_ptr<UIButton> button(const CGRect& frame, const std::shared_ptr<UIView>& in) {
    auto b = std::make_shared<UIButton>(frame);
    b->addTargetActionForControlEvents(counter, "tapped", UIControlEventTouchUpInside);
    in->addSubview(b);
    return b;
  }
};

}  // namespace

TEST(TouchDelivery, ATapReachesTheDeepestShownViewThatTakesTouchesAndNothingBehindIt) {
  TestEnvironment env;
  Screen s;
  auto panel = std::make_shared<UIView>(CGRectMake(0, 100, 320, 200));
  s.window->addSubview(panel);
  auto button = s.button(CGRectMake(10, 10, 100, 40), panel);
  auto panelTaps = std::make_shared<Counter>();
  auto recognizer = std::make_shared<UITapGestureRecognizer>(panelTaps, "tapped");
  panel->addGestureRecognizer(recognizer);

  auto hit = tapAtScreenPoint({60, 130});  // the button's centre on screen
  EXPECT_EQ(hit.outcome, TapOutcome::Delivered);
  EXPECT_EQ(hit.answered, button);
  EXPECT_EQ(s.counter->taps, 1);
  EXPECT_EQ(panelTaps->taps, 0);  // the button answers, not the recogniser of its superview

  tapAtScreenPoint({200, 200});  // beside the button: the panel's recogniser
  EXPECT_EQ(panelTaps->taps, 1);

  // A label on the button takes no touches and lets the finger through; a hidden, faded or
  // untouchable view in front is passed over.
  auto label = std::make_shared<UILabel>(CGRectMake(0, 0, 100, 40));
  button->addSubview(label);
  for (auto change : {+[](UIView& v) { v.setHidden(true); }, +[](UIView& v) { v.setAlpha(0.005); },
                      +[](UIView& v) { v.setUserInteractionEnabled(false); }}) {
    auto front = std::make_shared<UIView>(CGRectMake(0, 0, 320, 480));
    s.window->addSubview(front);
    change(*front);
    EXPECT_EQ(tapAtScreenPoint({60, 130}).answered, button);
    front->removeFromSuperview();
  }
  EXPECT_EQ(s.counter->taps, 4);

  // A finger on a text field or an editable text view begins editing there.
  auto field = std::make_shared<UITextField>(CGRectMake(10, 350, 200, 30));
  auto notes = std::make_shared<UITextView>(CGRectMake(10, 400, 200, 60));
  s.window->addSubview(field);
  s.window->addSubview(notes);
  EXPECT_EQ(tapAtScreenPoint({50, 365}).answered, field);
  EXPECT_TRUE(field->isFirstResponder());
  EXPECT_EQ(tapAtScreenPoint({50, 430}).answered, notes);
  EXPECT_TRUE(notes->isFirstResponder());
  notes->removeFromSuperview();
  field->removeFromSuperview();

  button->setEnabled(false);
  EXPECT_EQ(tapAtScreenPoint({60, 130}).outcome, TapOutcome::Disabled);
  EXPECT_EQ(panelTaps->taps, 1);  // a disabled control swallows the tap
  EXPECT_EQ(tapAtScreenPoint({60, 400}).outcome, TapOutcome::Unanswered);
}

TEST(TouchDelivery, AViewInFrontCoversTheTargetAndIsNamedAsTheTreeBelowTheirCommonAncestor) {
  TestEnvironment env;
  Screen s;
  auto screen = std::make_shared<UIView>(CGRectMake(0, 0, 320, 480));
  s.window->addSubview(screen);
  auto button = s.button(CGRectMake(10, 10, 100, 40), screen);
  EXPECT_EQ(coveringViewAt(button, {60, 30}), nullptr);

  // A guide over the whole window, with a scroll view inside that takes the touch.
  auto guide = std::make_shared<UIView>(CGRectMake(0, 0, 320, 480));
  auto pages = std::make_shared<UIScrollView>(CGRectMake(0, 0, 320, 480));
  guide->addSubview(pages);
  s.window->addSubview(guide);
  EXPECT_EQ(coveringViewAt(button, {60, 30}), guide);
  EXPECT_EQ(tapAtScreenPoint({60, 30}).hit, pages);
  EXPECT_EQ(s.counter->taps, 0);

  // Another window in front covers as a whole.
  guide->removeFromSuperview();
  auto front = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
  front->makeKeyAndVisible();
  EXPECT_EQ(coveringViewAt(button, {60, 30}), front);
  front->setHidden(true);
  EXPECT_EQ(coveringViewAt(button, {60, 30}), nullptr);

  // A part outside its superview's bounds is not reached: the finger lands on what is there.
  auto strip = std::make_shared<UIView>(CGRectMake(0, 300, 320, 20));
  screen->addSubview(strip);
  auto overhanging = s.button(CGRectMake(0, 30, 50, 30), strip);
  EXPECT_EQ(coveringViewAt(overhanging, {25, 345}), screen);
}

TEST(TouchDelivery, ATappedRowIsSelectedAndARowHalfOutOfSightIsScrolledIntoViewFirst) {
  TestEnvironment env;
  Screen s;
  auto rows = std::make_shared<Rows>();
  auto table = std::make_shared<UITableView>(CGRectMake(0, 0, 320, 200));  // row 4 (176 to 220) half shows
  table->setDataSource(rows);
  table->setDelegate(rows);
  s.window->addSubview(table);
  table->layoutIfNeeded();

  EXPECT_EQ(tapAtScreenPoint({100, 44 * 2 + 10}).outcome, TapOutcome::Delivered);
  EXPECT_EQ(rows->selected, std::vector<std::int64_t>{2});
  ASSERT_TRUE(table->indexPathForSelectedRow());

  auto half = table->cellForRowAtIndexPath(NSIndexPath::indexPathForRowInSection(4, 0));
  ASSERT_TRUE(half);
  EXPECT_EQ(visibleCentreOnScreen(*half), CGPointMake(160, 188)) << "the middle of what shows";
  ASSERT_TRUE(scrollIntoView(half));
  EXPECT_EQ(table->contentOffset(), CGPointMake(0, 20)) << "the least that shows it whole";
  EXPECT_EQ(table->cellForRowAtIndexPath(NSIndexPath::indexPathForRowInSection(4, 0)), half);
  const auto centre = visibleCentreOnScreen(*half);
  ASSERT_TRUE(centre);
  EXPECT_EQ(tapAtScreenPoint(*centre).answered, half);
  EXPECT_EQ(rows->selected, (std::vector<std::int64_t>{2, 4}));
}

TEST(TouchDelivery, ADragMovesTheContentWithTheFingerThenItGlidesToRestOnTheClock) {
  TestEnvironment env;
  Screen s;
  auto recorder = std::make_shared<Recorder>();
  auto scroll = std::make_shared<UIScrollView>(CGRectMake(0, 0, 320, 480));
  scroll->setContentSize(CGSizeMake(320, 2000));
  scroll->setDelegate(recorder);
  s.window->addSubview(scroll);

  double moved = 0;
  auto clock = [&](double seconds) {
    moved += seconds;
    env.fastForwardBy(seconds);
  };
  EXPECT_EQ(dragOnScreen({160, 400}, {160, 100}, 0.5, clock), scroll);
  EXPECT_DOUBLE_EQ(moved, 0.5);
  EXPECT_EQ(scroll->contentOffset().y, 300);  // the content followed the finger
  EXPECT_TRUE(isDecelerating(*scroll));
  env.fastForwardBy(kDecelerationSeconds);
  // It glided on in the flick's direction (600 points a second for 0.3 s) and stopped.
  EXPECT_FALSE(isDecelerating(*scroll));
  EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 480);
  EXPECT_EQ(recorder->calls, (std::vector<std::string>{"begin", "end, decelerates", "rest"}));

  // Dragged past the top, it follows at half pace, then bounces back to the edge.
  dragOnScreen({160, 100}, {160, 1100}, 1, clock);
  EXPECT_LT(scroll->contentOffset().y, 0);
  env.fastForwardBy(kDecelerationSeconds);
  EXPECT_EQ(scroll->contentOffset().y, 0);

  // Content no larger than the view, without bounce: nothing to drag.
  scroll->setContentSize(CGSizeMake(320, 480));
  scroll->setBounces(false);
  EXPECT_FALSE(beginDragging(*scroll));
}

TEST(TouchDelivery, ASwipeReachesARecogniserOfItsDirectionElseFlicksAPagingViewOnePage) {
  TestEnvironment env;
  Screen s;
  auto pages = std::make_shared<UIScrollView>(CGRectMake(0, 0, 320, 480));
  pages->setPagingEnabled(true);
  pages->setContentSize(CGSizeMake(960, 480));
  s.window->addSubview(pages);
  auto last = std::make_shared<UIView>(CGRectMake(640, 0, 320, 480));
  pages->addSubview(last);
  auto swipes = std::make_shared<Counter>();
  auto swipe = std::make_shared<UISwipeGestureRecognizer>(swipes, "tapped");
  swipe->setDirection(UISwipeGestureRecognizerDirectionLeft);
  last->addGestureRecognizer(swipe);
  auto clock = [&](double seconds) { env.fastForwardBy(seconds); };

  EXPECT_TRUE(swipeAtScreenPoint({160, 240}, UISwipeGestureRecognizerDirectionLeft, clock));
  env.fastForwardBy(kDecelerationSeconds);
  EXPECT_EQ(pages->contentOffset().x, 320);
  EXPECT_TRUE(swipeAtScreenPoint({160, 240}, UISwipeGestureRecognizerDirectionLeft, clock));
  env.fastForwardBy(kDecelerationSeconds);
  EXPECT_EQ(pages->contentOffset().x, 640);
  EXPECT_EQ(swipes->taps, 0);

  // On the last page the recogniser takes the left swipe; a right swipe turns the page back.
  EXPECT_TRUE(swipeAtScreenPoint({160, 240}, UISwipeGestureRecognizerDirectionLeft, clock));
  EXPECT_EQ(swipes->taps, 1);
  EXPECT_EQ(pages->contentOffset().x, 640);
  EXPECT_TRUE(swipeAtScreenPoint({160, 240}, UISwipeGestureRecognizerDirectionRight, clock));
  env.fastForwardBy(kDecelerationSeconds);
  EXPECT_EQ(pages->contentOffset().x, 320);
}
