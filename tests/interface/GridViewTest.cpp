// The grid view: rows and column positions, recycled item views, finding and reloading an item,
// and taps reported as (row, column).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "interface/ZJGridView.h"
#include "tests/interface/InterfaceTestSupport.h"

using platform::testkit::TestEnvironment;

namespace {
// Items tagged with their index; an offered view is taken back unless `replace` is set.
class Items : public ZJGridViewDataSource {
 public:
  // Seven items in three columns make rows of 3, 3 and 1, so the last row is always short unless a
  // test changes the numbers.
  std::int64_t count = 7, columns = 3;
  CGSize size = CGSizeMake(90, 90);
  float gap = 10;
  bool replace = false;
  int asked = 0, offered = 0;
  std::int64_t numberCellsInGridView(ZJGridView&) override { return count; }
  std::int64_t numberColumnsOfRowInGridView(ZJGridView&) override { return columns; }
  CGSize cellSizeInGridView(ZJGridView&) override { return size; }
  float gapBetweenRowsInGridView(ZJGridView&) override { return gap; }
  std::shared_ptr<UIView> gridViewCellForRowColumnsReused(ZJGridView&, std::int64_t row, std::int64_t column,
                                                          const std::shared_ptr<UIView>& reused) override {
    // Counts each request, while `offered` counts those that came with an old view; comparing them
    // before and after a reload shows whether views were recycled.
    ++asked;
    if (reused) ++offered;
    // New views start with an empty frame, so a correct position and size can only come from the
    // grid.
    auto v = reused && !replace ? reused : std::make_shared<UIView>(CGRectZero);
    // Numbers the items in reading order: (1, 2) gives 1 × 3 + 2 = 5 and (2, 0) gives 6. A
    // recycled view is tagged again, so a stale tag would reveal a view left in the wrong place.
    v->setTag(row * columns + column);
    return v;
  }
};

// Answers the selection message and no other, so it also serves as a delegate that ignores
// scrolling.
class Taps : public NSObject {
  VELNORIA_OBJECT(Taps, NSObject)
 public:
  std::vector<std::pair<long long, long long>> seen;
  void didSelect(std::shared_ptr<ZJGridView>, long long row, long long column) { seen.emplace_back(row, column); }
  static void registerMethods(platform::MethodTable<Taps>& t) {
    t.method("gridView:didSelectCellAtRow:column:", &Taps::didSelect);
  }
};

struct Grid {
  std::shared_ptr<Items> items = std::make_shared<Items>();
  std::shared_ptr<ZJGridView> view;
  explicit Grid(CGFloat height = 480) {
    view = std::make_shared<ZJGridView>(CGRectMake(0, 0, 320, height));
    view->setGridDataSource(items);
    view->reloadData();
  }
  // Empty for a row without a cell, such as one scrolled out of view. Otherwise the values follow
  // subview order, which the tests expect to be column order.
  std::vector<std::int64_t> xsOfRow(std::int64_t row) const {
    std::vector<std::int64_t> xs;
    auto cell = view->cellForRowAtIndexPath(NSIndexPath::indexPathForRowInSection(row, 0));
    if (!cell) return xs;
    for (const auto& v : cell->contentView()->subviews()) xs.push_back(static_cast<std::int64_t>(v->frame().origin.x));
    return xs;
  }
};

// Sends one touch through began and ended without a moved event in between, so the grid has to
// judge the movement from the two positions. Points are in the grid's own coordinates, which
// include the scroll offset.
void tap(ZJGridView& grid, CGPoint from, CGPoint to) {
  auto view = std::static_pointer_cast<UIView>(grid.self());
  auto touch = std::make_shared<UITouch>(view, from);
  grid.touchesBeganWithEvent({touch}, std::make_shared<UIEvent>());
  touch->moveTo(to, UITouchPhaseEnded);
  grid.touchesEndedWithEvent({touch}, std::make_shared<UIEvent>());
}
}  // namespace

TEST(GridView, RowsHoldTheirColumnsEvenlySpacedAndReusedRowsKeepNoSurplusViews) {
  TestEnvironment env;
  Grid g;
  EXPECT_EQ(g.view->numberOfRowsInSection(0), 3);
  // A row is the item height plus the gap: 90 + 10 = 100.
  EXPECT_EQ(g.view->rectForRowAtIndexPath(NSIndexPath::indexPathForRowInSection(1, 0)).size.height, 100);
  EXPECT_EQ(g.view->separatorStyle(), UITableViewCellSeparatorStyleNone);
  EXPECT_TRUE(g.view->clipsToBounds());
  // g = (320 - 270) / 4 = 12.5: columns at 12.5, 115 and 217.5, laid out truncated.
  EXPECT_EQ(g.xsOfRow(0), (std::vector<std::int64_t>{12, 115, 217}));
  // A short row starts at the first column's position and is not centred.
  EXPECT_EQ(g.xsOfRow(2), (std::vector<std::int64_t>{12}));
  // The first load has no old cells to recycle.
  EXPECT_EQ(g.items->offered, 0);

  // A second load hands the rows' cells out again in another order: the last row's cell goes
  // to a full row and a full row's cell to the last row.
  g.view->reloadData();
  EXPECT_GT(g.items->offered, 0);
  EXPECT_EQ(g.xsOfRow(0), (std::vector<std::int64_t>{12, 115, 217}));
  EXPECT_EQ(g.xsOfRow(1), (std::vector<std::int64_t>{12, 115, 217}));
  // A cell that held three items before must have lost two of them; leftovers would show up here
  // as extra positions.
  EXPECT_EQ(g.xsOfRow(2), (std::vector<std::int64_t>{12}));
  EXPECT_EQ(g.view->cellForRowColumns(2, 0)->tag(), 6);

  // Views the data source replaces leave the cell.
  g.items->replace = true;
  g.view->reloadData();
  // Exactly three positions prove that the replaced views are gone; had they stayed beside the new
  // ones, there would be six.
  EXPECT_EQ(g.xsOfRow(1), (std::vector<std::int64_t>{12, 115, 217}));
  EXPECT_EQ(g.view->cellForRowColumns(1, 2)->tag(), 5);
}

TEST(GridView, FindsAndReloadsItemsOfVisibleRowsOnly) {
  TestEnvironment env;
  Grid g(100);  // one row of 100 on screen
  EXPECT_EQ(g.view->cellForRowColumns(0, 1)->tag(), 1);
  EXPECT_EQ(g.view->cellForRowColumns(0, 1)->frame().origin.x, 115);
  EXPECT_EQ(g.view->cellForRowColumns(2, 0), nullptr);  // scrolled out
  EXPECT_EQ(g.view->cellForRowColumns(0, 3), nullptr);  // no such column

  g.view->scrollToRowAtScrollPositionAnimated(2, UITableViewScrollPositionTop, false);
  // Two rows of 100 lie above the third, which is also the furthest offset for 300 points of
  // content in a height of 100.
  EXPECT_EQ(g.view->contentOffset().y, 200);
  ASSERT_NE(g.view->cellForRowColumns(2, 0), nullptr);
  EXPECT_EQ(g.view->cellForRowColumns(2, 0)->tag(), 6);
  EXPECT_EQ(g.view->cellForRowColumns(2, 1), nullptr);  // the last row holds one item

  // Forces a new view, so that the reload can be told apart from handing the old one back.
  g.items->replace = true;
  const int asked = g.items->asked;
  // Held here so that the old view outlives its removal and its superview can be checked.
  auto old = g.view->cellForRowColumns(2, 0);
  g.view->reloadCellForRowColumns(2, 0);
  auto fresh = g.view->cellForRowColumns(2, 0);
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh, old);
  EXPECT_EQ(old->superview(), nullptr);
  // The full frame keeps the half point that xsOfRow cuts off; y is 0 because it is relative to
  // the row's cell.
  EXPECT_EQ(fresh->frame(), CGRectMake(12.5, 0, 90, 90));
  // Reloading one item asks for that item alone and not for its whole row.
  EXPECT_EQ(g.items->asked, asked + 1);

  g.view->reloadCellForRowColumns(0, 0);  // scrolled out: the data source is not asked
  EXPECT_EQ(g.items->asked, asked + 1);
}

TEST(GridView, ATouchThatMovesLessThanTwentyPointsTapsTheItemUnderIt) {
  TestEnvironment env;
  Grid g(200);
  auto taps = std::make_shared<Taps>();
  g.view->setGridDelegate(taps);
  // The limit applies to each axis by itself: 19.9 points across and 19.9 down still count as a
  // tap, although the straight distance is about 28. Items span 12.5 to 102.5, 115 to 205 and
  // 217.5 to 307.5, so x = 110 falls into a gap, and (220, 120) hits row 1, column 2.
  struct Case {
    CGPoint from, to;
    bool tapped;
    std::pair<long long, long long> at;
  } cases[] = {
      {{116, 20}, {135.9, 20}, true, {0, 1}},     // 19.9 points: a tap
      {{116, 20}, {136, 20}, false, {}},          // 20 points: a move
      {{200, 30}, {180.1, 49.9}, true, {0, 1}},   // back and down by 19.9
      {{20, 30}, {20, 50}, false, {}},            // 20 down
      {{220, 120}, {225, 125}, true, {1, 2}},     // second row, last column
      {{110, 20}, {110, 20}, false, {}},          // between two items
      {{20, 150}, {20, 150}, true, {1, 0}},
  };
  for (const auto& c : cases) {
    taps->seen.clear();
    tap(*g.view, c.from, c.to);
    if (c.tapped) {
      EXPECT_EQ(taps->seen, (std::vector<std::pair<long long, long long>>{c.at})) << c.from.x << "," << c.from.y;
    } else {
      EXPECT_TRUE(taps->seen.empty()) << c.from.x << "," << c.from.y;
    }
  }
  // Rows scrolled into view are hit in content coordinates.
  g.view->setContentOffset(CGPointMake(0, 200));
  taps->seen.clear();
  // With y already in content coordinates, 210 / 100 gives row 2; adding the offset again would
  // point past the last row.
  tap(*g.view, {20, 210}, {20, 210});
  EXPECT_EQ(taps->seen, (std::vector<std::pair<long long, long long>>{{2, 0}}));

  // Without a delegate nothing is reported.
  g.view->setGridDelegate(nullptr);
  taps->seen.clear();
  tap(*g.view, {20, 210}, {20, 210});
  EXPECT_TRUE(taps->seen.empty());
}

TEST(GridView, NoColumnsOrNoItemsShowNoRows) {
  TestEnvironment env;
  // Zero would be a division by zero in the row count, and a negative value would give a negative
  // one. The grid has already loaded three columns by then, so the reload must also clear rows
  // that exist.
  for (std::int64_t columns : {0, -2}) {
    Grid g;
    g.items->columns = columns;
    g.view->reloadData();
    EXPECT_EQ(g.view->numberOfRowsInSection(0), 0) << columns;
    EXPECT_EQ(g.view->cellForRowColumns(0, 0), nullptr);
    auto taps = std::make_shared<Taps>();
    g.view->setGridDelegate(taps);
    tap(*g.view, {20, 20}, {20, 20});
    EXPECT_TRUE(taps->seen.empty());
  }
  Grid empty;
  empty.items->count = 0;
  empty.view->reloadData();
  EXPECT_EQ(empty.view->numberOfRowsInSection(0), 0);
}

TEST(GridView, ANilItemIsNotPlaced) {
  TestEnvironment env;
  class Holes : public Items {
   public:
    std::shared_ptr<UIView> gridViewCellForRowColumnsReused(ZJGridView& g, std::int64_t row, std::int64_t column,
                                                            const std::shared_ptr<UIView>& reused) override {
      // The hole is in the middle, so the test can tell a skipped column from a row that merely
      // ends early.
      if (column == 1) return nullptr;
      return Items::gridViewCellForRowColumnsReused(g, row, column, reused);
    }
  };
  auto holes = std::make_shared<Holes>();
  auto view = std::make_shared<ZJGridView>(CGRectMake(0, 0, 320, 480));
  view->setGridDataSource(holes);
  view->reloadData();
  // The recycled cells hold two views for three columns, so the grid cannot match old views to
  // columns by assuming a full row.
  view->reloadData();  // reused cells too
  auto cell = view->cellForRowAtIndexPath(NSIndexPath::indexPathForRowInSection(0, 0));
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->contentView()->subviews().size(), 2u);
  // The lookup must not return the item of column 2 just because it is the second view in the
  // cell.
  EXPECT_EQ(view->cellForRowColumns(0, 1), nullptr);
}

namespace {
// Answers two of the scroll messages and records them in order, so a missing, repeated or swapped
// call changes the list.
class ScrollWatcher : public NSObject {
  VELNORIA_OBJECT(ScrollWatcher, NSObject)
 public:
  std::vector<std::string> seen;
  void didScroll(std::shared_ptr<ZJGridView>) { seen.push_back("scroll"); }
  void didEndDragging(std::shared_ptr<ZJGridView>, bool decelerate) {
    seen.push_back(decelerate ? "drag end, decelerating" : "drag end");
  }
  static void registerMethods(platform::MethodTable<ScrollWatcher>& t) {
    t.method("gridViewDidScroll:", &ScrollWatcher::didScroll);
    t.method("gridViewDidEndDragging:willDecelerate:", &ScrollWatcher::didEndDragging);
  }
};
}  // namespace

TEST(GridView, ScrollEventsReachADelegateOnlyForTheMessagesItAnswers) {
  TestEnvironment env;
  Grid g(100);
  auto watcher = std::make_shared<ScrollWatcher>();
  g.view->setGridDelegate(watcher);
  ASSERT_TRUE(g.view->simulateScrollTo(CGPointMake(0, 100)));  // no deceleration message: not answered
  EXPECT_EQ(watcher->seen, (std::vector<std::string>{"scroll", "drag end, decelerating"}));
  g.view->setGridDelegate(std::make_shared<Taps>());  // answers none of them
  // The scroll has to go through even though this delegate answers none of its messages.
  EXPECT_TRUE(g.view->simulateScrollTo(CGPointMake(0, 0)));
}
