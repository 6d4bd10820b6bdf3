// Scroll views laid out when their offset moves, which touches give way to a scroll, a table
// scrolled to a row, and touches handed up the responder chain.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/TestEnvironment.h"
#include "platform/ui/UIKit.h"

using platform::testkit::TestEnvironment;

namespace {
class CountingScrollView : public UIScrollView {
  VELNORIA_OBJECT(CountingScrollView, UIScrollView)
 public:
  using UIScrollView::UIScrollView;
  int layouts = 0;
  // Counts the layout passes and nothing else; the base class's layout is not called.
  void layoutSubviews() override { ++layouts; }
};

// Gives no row heights, so the table's default of 44 applies and ten rows make a content 440 high.
class Rows : public UITableViewDataSource {
 public:
  std::int64_t tableViewNumberOfRowsInSection(UITableView&, std::int64_t) override { return 10; }
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView&,
                                                                 const std::shared_ptr<NSIndexPath>&) override {
    return std::make_shared<UITableViewCell>();
  }
};

class TouchRecorder : public UIView {
  VELNORIA_OBJECT(TouchRecorder, UIView)
 public:
  using UIView::UIView;
  std::vector<std::string> seen;
  void touchesBeganWithEvent(const UITouchSet& t, const std::shared_ptr<UIEvent>&) override {
    // Leaves the method before front() could be called on an empty set.
    ASSERT_FALSE(t.empty());
    seen.push_back("began " + std::to_string(static_cast<int>(t.front()->locationInView(this).x)));
  }
  void touchesEndedWithEvent(const UITouchSet&, const std::shared_ptr<UIEvent>&) override { seen.push_back("ended"); }
};
}  // namespace

TEST(UIScrollView, AMovedOffsetLaysTheViewOutOnTheNextTurnOrAtOnceWhenAsked) {
  TestEnvironment env;
  auto v = std::make_shared<CountingScrollView>(CGRectMake(0, 0, 100, 100));
  v->setContentSize(CGSizeMake(100, 1000));
  env.runUntilIdle();
  // Drops the layouts caused by setting the view up.
  v->layouts = 0;
  v->setContentOffset(CGPointMake(0, 50));
  // Moving the offset just marks the view as needing layout; the work waits for the run loop.
  EXPECT_EQ(v->layouts, 0);
  env.runUntilIdle();
  EXPECT_EQ(v->layouts, 1);
  v->setContentOffset(CGPointMake(0, 50));  // no move: no layout
  env.runUntilIdle();
  EXPECT_EQ(v->layouts, 1);
  v->setContentOffset(CGPointMake(0, 80));
  // Does the waiting layout at once, so the idle run after it has none left to do: the count goes
  // from 1 to 2 and stays there.
  v->layoutIfNeeded();
  EXPECT_EQ(v->layouts, 2);
  env.runUntilIdle();
  EXPECT_EQ(v->layouts, 2);
}

TEST(UIScrollView, TouchesInControlsDoNotGiveWayToAScroll) {
  TestEnvironment env;
  auto v = std::make_shared<UIScrollView>(CGRectMake(0, 0, 100, 100));
  EXPECT_TRUE(v->touchesShouldCancelInContentView(std::make_shared<UIView>(CGRectZero)));
  EXPECT_TRUE(v->touchesShouldCancelInContentView(std::make_shared<UILabel>(CGRectZero)));
  // A button is a control, so its touch is kept; the plain view and the label let the scroll take
  // over.
  EXPECT_FALSE(v->touchesShouldCancelInContentView(std::make_shared<UIButton>(CGRectZero)));
}

TEST(UITableView, ScrollsARowToThePositionAskedWithinTheContent) {
  TestEnvironment env;
  auto rows = std::make_shared<Rows>();
  auto table = std::make_shared<UITableView>(CGRectMake(0, 0, 320, 100));
  table->setDataSource(rows);
  table->reloadData();
  // Row 3 covers 132 to 176 in a view 100 high. Top gives 132, middle 154 - 50 = 104, bottom 176 -
  // 100 = 76. Row 9 starts at 396, but the offset stops at 440 - 100 = 340. With no position the
  // table moves the least: down to 76 from 0, up to 132 from 150, not at all from 100, where 100
  // to 200 already holds the row. Rows 10 and -1 do not exist, so 20 stays.
  struct Case {
    std::int64_t row;
    UITableViewScrollPosition position;
    CGFloat start, expected;
  } cases[] = {
      {3, UITableViewScrollPositionTop, 0, 132},    {3, UITableViewScrollPositionMiddle, 0, 104},
      {3, UITableViewScrollPositionBottom, 0, 76},  {9, UITableViewScrollPositionTop, 0, 340},
      {3, UITableViewScrollPositionNone, 0, 76},    {3, UITableViewScrollPositionNone, 150, 132},
      {3, UITableViewScrollPositionNone, 100, 100}, {10, UITableViewScrollPositionTop, 20, 20},
      {-1, UITableViewScrollPositionTop, 20, 20},
  };
  for (const auto& c : cases) {
    table->setContentOffset(CGPointMake(0, c.start));
    table->scrollToRowAtIndexPathAtScrollPositionAnimated(NSIndexPath::indexPathForRowInSection(c.row, 0), c.position,
                                                          false);
    EXPECT_EQ(table->contentOffset().y, c.expected) << "row " << c.row << " position " << c.position;
  }
}

TEST(UIResponder, AViewThatDoesNotTakeTouchesHandsThemToItsSuperview) {
  TestEnvironment env;
  auto outer = std::make_shared<TouchRecorder>(CGRectMake(0, 0, 200, 200));
  auto inner = std::make_shared<UIView>(CGRectMake(30, 40, 50, 50));
  outer->addSubview(inner);
  // The point is in inner's coordinates; outer logs it in its own, 30 + 5 = 35.
  auto touch = std::make_shared<UITouch>(inner, CGPointMake(5, 5));
  inner->touchesBeganWithEvent({touch}, std::make_shared<UIEvent>());
  touch->moveTo(CGPointMake(6, 6), UITouchPhaseEnded);
  inner->touchesEndedWithEvent({touch}, std::make_shared<UIEvent>());
  EXPECT_EQ(outer->seen, (std::vector<std::string>{"began 35", "ended"}));
  EXPECT_EQ(touch->phase(), UITouchPhaseEnded);
  // A lone view has nobody to hand them to.
  auto lone = std::make_shared<UIView>(CGRectMake(0, 0, 10, 10));
  // Passing means coming back without a crash, with neither a superview nor an event at hand.
  lone->touchesBeganWithEvent({std::make_shared<UITouch>(lone, CGPointZero)}, nullptr);
}
