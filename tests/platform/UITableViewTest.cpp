/*
 * Drives the scroll view and table view through scripted data sources and delegates, then compares
 * geometry, cells, selection and pixels with values worked out by hand. A typical test fills a
 * list, hands it to a table, loads it with reloadData or by letting the environment run, and then
 * scrolls, taps or edits. The lists answer the table's questions and keep counters or logs, so a
 * test can check both what the table shows and how often it asked. simulateScrollTo acts as a
 * user's drag, held within the content, while setContentOffset goes exactly where it is told, even
 * past the ends.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/testing/TestEnvironment.h"
#include "platform/ui/UIKit.h"

using platform::testkit::TestEnvironment;

namespace {
// A side-bar-like list: three rows, the second taller, a delegate that logs and can redirect.
class List : public NSObject, public UITableViewDataSource, public UITableViewDelegate {
  VELNORIA_OBJECT(List, NSObject)
 public:
  std::vector<std::string> titles{"我要吐槽", "关于墨桥", "时长卡"};
  std::vector<std::string> log;
  // A call for a cell raises exactly one of made and reused, so their sum is the number of cells
  // the table has asked for.
  int made = 0;
  int reused = 0;
  bool refuseRow2 = false;

  std::int64_t tableViewNumberOfRowsInSection(UITableView&, std::int64_t) override {
    return static_cast<std::int64_t>(titles.size());
  }
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& t,
                                                                 const std::shared_ptr<NSIndexPath>& ip) override {
    auto cell = t.dequeueReusableCellWithIdentifier("row");
    if (cell) {
      ++reused;
    } else {
      ++made;
      cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, "row");
      // Set on new cells alone: the view stays with its cell, so a dequeued one already has it.
      cell->setSelectedBackgroundView(std::make_shared<UIView>());
    }
    // Runs for new and dequeued cells alike, because a dequeued cell may still carry another row's
    // title. The index is unchecked, so the table must not ask for a row past the end of titles.
    cell->textLabel()->setText(titles[static_cast<std::size_t>(ip->row())]);
    return cell;
  }
  CGFloat tableViewHeightForRowAtIndexPath(UITableView& t, const std::shared_ptr<NSIndexPath>& ip) override {
    // Row 1 ignores the table's own row height. With a rowHeight of 63 the three rows take 63, 80
    // and 63 points.
    return ip->row() == 1 ? 80 : t.rowHeight();
  }
  std::shared_ptr<NSIndexPath> tableViewWillSelectRowAtIndexPath(UITableView&,
                                                                const std::shared_ptr<NSIndexPath>& ip) override {
    // The condition groups as (refuseRow2 && row == 2). A null answer refuses the selection;
    // returning the path unchanged allows it.
    return refuseRow2 && ip->row() == 2 ? nullptr : ip;
  }
  void tableViewDidSelectRowAtIndexPath(UITableView&, const std::shared_ptr<NSIndexPath>& ip) override {
    log.push_back("select " + ip->description());
  }
  void tableViewDidDeselectRowAtIndexPath(UITableView&, const std::shared_ptr<NSIndexPath>& ip) override {
    log.push_back("deselect " + ip->description());
  }
};
}  // namespace

// A table is white, as the platform's tables are, until it is given a background of its own:
// drawn over a blue view, its rows' empty parts and the room below them show white in either
// style; one given a clear background shows the blue under it, one given a colour that colour.
TEST(UITableViewLook, ATableIsWhiteUntilGivenABackgroundOfItsOwn) {
  TestEnvironment env;
  auto list = std::make_shared<List>();
  const struct {
    const char* name;
    UITableViewStyle style;
    std::shared_ptr<UIColor> given;  // null: none given
    CGImage::RGBA8 shown;
  } cases[] = {
      {"plain", UITableViewStylePlain, nullptr, {255, 255, 255, 255}},
      {"grouped", UITableViewStyleGrouped, nullptr, {255, 255, 255, 255}},
      {"given clear", UITableViewStylePlain, UIColor::clearColor(), {0, 0, 255, 255}},
      {"given orange", UITableViewStylePlain, UIColor::orangeColor(), {255, 128, 0, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto under = std::make_shared<UIView>(CGRectMake(0, 0, 320, 400));
    under->setBackgroundColor(UIColor::blueColor());
    auto table = std::make_shared<UITableView>(under->bounds(), c.style);
    // With no colour given the setter is not called at all, so the first two cases show the
    // table's own default.
    if (c.given) table->setBackgroundColor(c.given);
    table->setDataSource(list);
    table->setDelegate(list);
    under->addSubview(table);
    // The cells must be in place before the drawing below, or there would be no rows to look
    // through.
    table->layoutIfNeeded();
    ASSERT_EQ(table->visibleCells().size(), 3u);
    // A scale of 1 makes one point one pixel, so the points sampled below can be used directly as
    // pixel positions.
    UIGraphicsBeginImageContextWithOptions(under->bounds().size, true, 1);
    // Renders the view underneath, not the table, so that its blue can come through a clear table.
    under->layer()->renderInContext(*UIGraphicsGetCurrentContext());
    auto picture = UIGraphicsGetImageFromCurrentImageContext()->CGImage();
    UIGraphicsEndImageContext();
    // With rows of 44, 80 and 44 points these fall in row 0 (0 to 44), in row 1 (44 to 124) and in
    // the room below the last row, which ends at 168. The x of 300 keeps the first two to the
    // right of the short titles.
    for (const CGPoint p : {CGPointMake(300, 22), CGPointMake(300, 100), CGPointMake(160, 350)}) {
      const auto pixel = picture->pixelAt(static_cast<std::size_t>(p.x), static_cast<std::size_t>(p.y));
      // Each colour channel may be off by 2 to allow for rounding in the drawing; alpha is not
      // compared.
      EXPECT_TRUE(std::abs(pixel.r - c.shown.r) <= 2 && std::abs(pixel.g - c.shown.g) <= 2 && std::abs(pixel.b - c.shown.b) <= 2)
          << "at " << p.x << "," << p.y << ": rgb " << int(pixel.r) << "," << int(pixel.g) << "," << int(pixel.b);
    }
  }
}

TEST(UITableViewRows, RowsComeFromTheDataSourceWithTheDelegatesHeights) {
  TestEnvironment env;
  auto list = std::make_shared<List>();
  auto table = std::make_shared<UITableView>(CGRectMake(0, 0, 295, 300));
  table->setRowHeight(63);
  table->setDataSource(list);
  table->setDelegate(list);
  env.runUntilIdle();  // a table loads itself on its first layout
  ASSERT_EQ(table->numberOfRowsInSection(0), 3);
  // Row 1 starts where row 0 ends, at 63, and has the delegate's 80 points. Row 2 therefore starts
  // at 63 + 80 = 143.
  EXPECT_EQ(table->rectForRowAtIndexPath(NSIndexPath::indexPathForRowInSection(1, 0)), CGRectMake(0, 63, 295, 80));
  EXPECT_EQ(table->contentSize(), CGSizeMake(295, 63 + 80 + 63));
  auto cell = table->cellForRowAtIndexPath(NSIndexPath::indexPathForRowInSection(2, 0));
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->textLabel()->text(), "时长卡");
  EXPECT_EQ(cell->frame(), CGRectMake(0, 143, 295, 63));
  EXPECT_EQ(table->indexPathForCell(cell)->row(), 2);
  EXPECT_EQ(list->made, 3);

  // A reload reuses the cells it set aside.
  list->titles.pop_back();
  table->reloadData();
  EXPECT_EQ(list->made, 3);
  // Two rows are left, so two of the three cells made earlier are handed out again and none is
  // made.
  EXPECT_EQ(list->reused, 2);
  EXPECT_EQ(table->visibleCells().size(), 2u);
  // A row the data source no longer has gives null, not a stale cell.
  EXPECT_EQ(table->cellForRowAtIndexPath(NSIndexPath::indexPathForRowInSection(2, 0)), nullptr);
  EXPECT_NE(table->visibleTreeDescription().find("text = '关于墨桥'"), std::string::npos);
}

TEST(UITableViewRows, TappingARowSelectsItAndTellsTheDelegate) {
  TestEnvironment env;
  auto list = std::make_shared<List>();
  auto table = std::make_shared<UITableView>(CGRectMake(0, 0, 295, 300));
  table->setDataSource(list);
  table->setDelegate(list);
  table->reloadData();
  auto row = [](std::int64_t r) { return NSIndexPath::indexPathForRowInSection(r, 0); };
  EXPECT_TRUE(table->simulateTapRowAtIndexPath(row(0)));
  EXPECT_TRUE(table->simulateTapRowAtIndexPath(row(1)));
  // Moving the selection reports the old row's loss before the new row's gain. The first tap has
  // nothing to deselect, so it logs one entry.
  EXPECT_EQ(list->log, (std::vector<std::string>{"select {0, 0}", "deselect {0, 0}", "select {0, 1}"}));
  EXPECT_TRUE(table->cellForRowAtIndexPath(row(1))->isSelected());
  EXPECT_FALSE(table->cellForRowAtIndexPath(row(0))->isSelected());
  // Kept in a variable because the check after the deselection needs this same view, to see that
  // it has left the cell.
  auto selectedBackground = table->cellForRowAtIndexPath(row(1))->selectedBackgroundView();
  EXPECT_EQ(selectedBackground->superview(), table->cellForRowAtIndexPath(row(1))) << "shown behind the content";

  list->refuseRow2 = true;
  EXPECT_FALSE(table->simulateTapRowAtIndexPath(row(2)));
  // Row 2 is refused by the delegate and row 7 does not exist. Both taps fail without disturbing
  // the selection of row 1.
  EXPECT_FALSE(table->simulateTapRowAtIndexPath(row(7)));
  EXPECT_EQ(table->indexPathForSelectedRow()->row(), 1);
  // Deselecting from code does not call the delegate, which is why the log still holds three
  // entries at the end.
  table->deselectRowAtIndexPathAnimated(row(1), true);
  EXPECT_EQ(table->indexPathForSelectedRow(), nullptr);
  EXPECT_EQ(selectedBackground->superview(), nullptr);
  table->setAllowsSelection(false);
  EXPECT_FALSE(table->simulateTapRowAtIndexPath(row(0)));
  EXPECT_EQ(list->log.size(), 3u);
}

namespace {
// Logs the start, the movement and the end of a scroll in one list, so that a test can check their
// order as well as their number.
class ScrollLog : public NSObject, public UIScrollViewDelegate {
  VELNORIA_OBJECT(ScrollLog, NSObject)
 public:
  std::vector<std::string> log;
  void scrollViewWillBeginDragging(UIScrollView&) override { log.push_back("drag"); }
  void scrollViewDidScroll(UIScrollView& s) override { log.push_back("scroll " + NSStringFromCGPoint(s.contentOffset())); }
  void scrollViewDidEndDecelerating(UIScrollView&) override { log.push_back("stop"); }
};
}  // namespace

TEST(UIScrollViewPaging, ScrollsSnapToPagesWithinTheContent) {
  TestEnvironment env;
  auto scroll = std::make_shared<UIScrollView>(CGRectMake(0, 0, 320, 480));
  auto delegate = std::make_shared<ScrollLog>();
  scroll->setDelegate(delegate);
  scroll->setPagingEnabled(true);
  // Three pages side by side and no taller than the view, so the offset can run from 0 to 960 -
  // 320 = 640 across and has no room to move down.
  scroll->setContentSize(CGSizeMake(3 * 320, 480));
  auto page = std::make_shared<UIView>(CGRectMake(640, 0, 320, 480));
  scroll->addSubview(page);
  // 400 / 320 is 1.25, nearest to page 1, so the scroll comes to rest at 320.
  EXPECT_TRUE(scroll->simulateScrollTo({400, 0}));
  EXPECT_EQ(scroll->contentOffset(), CGPointMake(320, 0));
  EXPECT_EQ(scroll->currentPageX(), 1);
  // Both parts are out of range: 5000 is held to 640, and 30 to 0.
  scroll->simulateScrollTo({5000, 30});
  EXPECT_EQ(scroll->contentOffset(), CGPointMake(640, 0)) << "held within the content";
  EXPECT_EQ(scroll->bounds().origin, CGPointMake(640, 0)) << "the offset is the bounds' origin";
  EXPECT_EQ(page->convertPointToView({0, 0}, nullptr), CGPointMake(0, 0)) << "the last page fills the view";
  EXPECT_EQ(delegate->log, (std::vector<std::string>{"drag", "scroll {320, 0}", "stop", "drag", "scroll {640, 0}", "stop"}));
  // Disabling scrolling stops the user's drag, not the program: the simulated scroll is refused,
  // while setting the offset below still moves the view.
  scroll->setScrollEnabled(false);
  EXPECT_FALSE(scroll->simulateScrollTo({0, 0}));
  scroll->setContentOffsetAnimated({0, 0}, true);
  EXPECT_EQ(scroll->contentOffset(), CGPointZero);
}

TEST(UITableViewRows, OnlyRowsOnScreenHaveCellsAndReloadsAskForTheirRowsAgain) {
  TestEnvironment env;
  auto list = std::make_shared<List>();
  list->titles = {"a", "b", "c", "d", "e"};
  auto table = std::make_shared<UITableView>(CGRectMake(0, 0, 100, 100));  // rows of 44: rows 0 to 2 show
  table->setDataSource(list);
  table->reloadData();
  auto row = [](std::int64_t r, std::int64_t s = 0) { return NSIndexPath::indexPathForRowInSection(r, s); };
  EXPECT_TRUE(table->cellForRowAtIndexPath(row(2)));
  EXPECT_EQ(table->cellForRowAtIndexPath(row(3)), nullptr) << "below the visible bounds";
  EXPECT_EQ(table->visibleCells().size(), 3u);
  // The bounds now span 100 to 200, which meets rows 2 (88 to 132), 3 (132 to 176) and 4 (176 to
  // 220).
  table->setContentOffset(CGPointMake(0, 100));
  EXPECT_EQ(table->cellForRowAtIndexPath(row(0)), nullptr) << "scrolled off the top";
  EXPECT_TRUE(table->cellForRowAtIndexPath(row(4)));
  EXPECT_TRUE(table->simulateTapRowAtIndexPath(row(0))) << "an off-screen row can still be selected";

  // A row reload asks for that one row's cell again; a section reload for the section's rows.
  const int made = list->made + list->reused;
  list->titles[4] = std::string("E");
  // Row 9 does not exist and is passed over, so the two paths lead to one more cell being asked
  // for.
  table->reloadRowsAtIndexPathsWithRowAnimation({row(4), row(9)}, UITableViewRowAnimationNone);
  EXPECT_EQ(list->made + list->reused, made + 1);
  ASSERT_TRUE(table->cellForRowAtIndexPath(row(4)));
  EXPECT_EQ(table->cellForRowAtIndexPath(row(4))->textLabel()->text(), "E");
  EXPECT_EQ(table->lastReloadAnimation(), UITableViewRowAnimationNone);
  list->titles.pop_back();
  // Section 3 does not exist and is ignored. Reloading section 0 also reads its row count again,
  // so the removed fifth row loses its rectangle.
  table->reloadSectionsWithRowAnimation({0, 3}, UITableViewRowAnimationFade);
  EXPECT_EQ(table->numberOfRowsInSection(0), 4);
  EXPECT_EQ(table->rectForRowAtIndexPath(row(4)), CGRectZero);
  EXPECT_EQ(table->lastReloadAnimation(), UITableViewRowAnimationFade);
  EXPECT_TRUE(table->indexPathForSelectedRow()) << "the selected row is still there";
}

namespace {
// A long list: sections of rows with heights of their own (44 unless given), section headers of
// given heights, cells by reuse identifier. It counts what the table asks, and can let rows edit
// and reload the table once from inside a cell's making.
class LongList : public NSObject, public UITableViewDataSource, public UITableViewDelegate {
  VELNORIA_OBJECT(LongList, NSObject)
 public:
  std::vector<std::int64_t> rows{10000};
  std::map<std::pair<std::int64_t, std::int64_t>, CGFloat> heights;  // (section, row)
  // Indexed by section; a section past the end has a header height of 0.
  std::vector<CGFloat> headerHeights;
  std::int64_t editableBelow = 0;  // rows of section 0 under this may edit
  bool reloadOnceInside = false;
  int heightsAsked = 0;
  int cellsAsked = 0;
  int made = 0;
  int prepared = 0;

  class Cell : public UITableViewCell {
   public:
    // The cell keeps a plain pointer to its list, so the list must outlive any use of the cell
    // that calls prepareForReuse. The tests declare the list before the table, and so the table is
    // destroyed first.
    Cell(LongList* list) : UITableViewCell(UITableViewCellStyleDefault, "row"), list_(list) {}
    // Counts and does nothing else: the base method is not called, so whatever state these cells
    // lose between rows is cleared elsewhere.
    void prepareForReuse() override { ++list_->prepared; }

   private:
    LongList* list_;
  };

  std::int64_t numberOfSectionsInTableView(UITableView&) override { return static_cast<std::int64_t>(rows.size()); }
  std::int64_t tableViewNumberOfRowsInSection(UITableView&, std::int64_t s) override {
    return rows[static_cast<std::size_t>(s)];
  }
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& t,
                                                                 const std::shared_ptr<NSIndexPath>& ip) override {
    ++cellsAsked;
    if (reloadOnceInside) {
      // Cleared before the reload, because the reload may ask for cells again and re-enter this
      // method; with the flag still set it would reload without end.
      reloadOnceInside = false;
      t.reloadData();
    }
    auto cell = t.dequeueReusableCellWithIdentifier("row");
    if (!cell) {
      ++made;
      cell = std::make_shared<Cell>(this);
    }
    // Labels the cell with its own path, such as "{0, 20}" for row 20 of section 0, so the tests
    // can read from a cell which row it stands for.
    cell->textLabel()->setText(ip->description());
    return cell;
  }
  CGFloat tableViewHeightForRowAtIndexPath(UITableView&, const std::shared_ptr<NSIndexPath>& ip) override {
    ++heightsAsked;
    auto it = heights.find({ip->section(), ip->row()});
    // Heights are passed on as given, also 0, negative or not a number; making sense of those is
    // left to the table.
    return it == heights.end() ? 44 : it->second;
  }
  CGFloat tableViewHeightForHeaderInSection(UITableView&, std::int64_t s) override {
    return s < static_cast<std::int64_t>(headerHeights.size()) ? headerHeights[static_cast<std::size_t>(s)] : 0;
  }
  bool tableViewCanEditRowAtIndexPath(UITableView&, const std::shared_ptr<NSIndexPath>& ip) override {
    return ip->section() == 0 && ip->row() < editableBelow;
  }
};

std::vector<std::string> rowsOf(const std::vector<std::shared_ptr<UITableViewCell>>& cells) {
  std::vector<std::string> out;
  for (const auto& c : cells) out.push_back(c->textLabel()->text());
  return out;
}

// The cells among the table's subviews, in their order.
std::vector<std::shared_ptr<UITableViewCell>> cellSubviews(const UITableView& table) {
  std::vector<std::shared_ptr<UITableViewCell>> out;
  for (const auto& v : table.subviews())
    if (auto c = cast<UITableViewCell>(v)) out.push_back(c);
  return out;
}
}  // namespace

TEST(UITableViewRows, ALongListHasCellsOnlyForTheRowsOnScreenAndReusesThemAsItScrolls) {
  TestEnvironment env;
  auto list = std::make_shared<LongList>();
  auto table = std::make_shared<UITableView>(CGRectMake(0, 0, 320, 480));
  table->setDataSource(list);
  table->setDelegate(list);
  table->reloadData();
  EXPECT_EQ(list->heightsAsked, 10000) << "every row's height, for the content's size";
  EXPECT_EQ(table->contentSize(), CGSizeMake(320, 440000));
  // 480 / 44 is about 10.9, so ten rows fit whole and an eleventh in part.
  EXPECT_EQ(list->cellsAsked, 11) << "rows 0 to 10 meet the 480 points on screen";
  EXPECT_EQ(cellSubviews(*table).size(), 11u);
  EXPECT_EQ(table->cellForRowAtIndexPath(NSIndexPath::indexPathForRowInSection(11, 0)), nullptr);

  // A screen at a time to the bottom: the rows that leave hand their cells to the rows that come.
  for (CGFloat y = 480; y < 440000; y += 480) {
    // The last step asks for 439680, past the largest offset of 440000 - 480 = 439520, and is held
    // there. It still moves the table on from 439200, so the call succeeds.
    ASSERT_TRUE(table->simulateScrollTo({0, y}));
    table->layoutIfNeeded();
  }
  EXPECT_EQ(table->contentOffset(), CGPointMake(0, 440000 - 480));
  // The screen is ten rows and 40 points high. When an offset cuts more than 4 points off its top
  // row, twelve rows show at once, so twelve cells can be needed.
  EXPECT_LE(list->made, 12);
  // A request is met either by a new cell or by a dequeued one, so the requests less the cells
  // made are the reuses. After the first load that is 11 - 11 = 0.
  EXPECT_EQ(list->prepared, list->cellsAsked - list->made) << "every cell handed out again was prepared";
  const auto shown = table->visibleCells();
  ASSERT_EQ(shown.size(), 11u);
  // Row 9989 starts at 439516, just 4 points above the final offset, so a strip of it is cut off
  // and the rest shows.
  EXPECT_EQ(shown.front()->textLabel()->text(), "{0, 9989}");
  EXPECT_EQ(shown.back()->textLabel()->text(), "{0, 9999}");
  EXPECT_EQ(rowsOf(cellSubviews(*table)), rowsOf(shown)) << "only the rows on screen are in the tree, in order";
  EXPECT_EQ(shown.back()->frame(), CGRectMake(0, 439956, 320, 44));
}

TEST(UITableViewRows, TheRowsOnScreenAreThoseWhoseRectanglesMeetTheBoundsAtEveryOffset) {
  TestEnvironment env;
  // The content height is written out as a sum over the parts. In the last case the empty section
  // still adds its header of 35: 50 + 67 + 132 + 266 + 44 = 559.
  struct Case {
    const char* name;
    std::vector<std::int64_t> rows;
    std::map<std::pair<std::int64_t, std::int64_t>, CGFloat> heights;
    std::vector<CGFloat> headers;
    CGFloat tableHeader;
    CGFloat content;  // the content's height
  } cases[] = {
      {"one section of one height", {30}, {}, {}, 0, 30 * 44},
      {"heights of their own, rows of none (0, negative, not a number)",
       {12},
       {{{0, 0}, 10}, {{0, 1}, 200}, {{0, 2}, 0}, {{0, 3}, 7.5}, {{0, 5}, -20},
        {{0, 6}, std::numeric_limits<CGFloat>::quiet_NaN()}, {{0, 7}, 300}, {{0, 11}, 1}},
       {},
       0,
       10 + 200 + 7.5 + 44 + 300 + 3 * 44 + 1},
      {"sections with headers, an empty one, under a table header",
       {3, 0, 5, 2},
       {{{2, 1}, 90}, {{3, 0}, 0}},
       {20, 35, 0, 12},
       50,
       50 + (20 + 35 + 0 + 12) + 3 * 44 + (4 * 44 + 90) + 44},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto list = std::make_shared<LongList>();
    list->rows = c.rows;
    list->heights = c.heights;
    list->headerHeights = c.headers;
    auto table = std::make_shared<UITableView>(CGRectMake(0, 0, 320, 100));
    // Set before the data is loaded, so that the first layout already places the sections below
    // it.
    if (c.tableHeader > 0) table->setTableHeaderView(std::make_shared<UIView>(CGRectMake(0, 0, 320, c.tableHeader)));
    table->setDataSource(list);
    table->setDelegate(list);
    table->reloadData();
    EXPECT_EQ(table->contentSize().height, c.content);
    // Starts above the content and ends below it, so offsets where few or no rows show are covered
    // too. Since 7 and 44 share no factor, the steps meet the rows at changing alignments, not the
    // same few.
    for (CGFloat y = -60; y < table->contentSize().height + 60; y += 7) {
      table->setContentOffset({0, y});
      std::vector<std::string> expected;
      for (std::int64_t s = 0; s < table->numberOfSections(); ++s)
        for (std::int64_t r = 0; r < table->numberOfRowsInSection(s); ++r) {
          const CGRect f = table->rectForRowAtIndexPath(NSIndexPath::indexPathForRowInSection(r, s));
          // Both comparisons are strict, so a row that merely touches an edge does not count: at y
          // = 220 a row from 176 to 220 is out and the one starting at 220 is in. A row of no
          // height counts when its top lies strictly inside: for a top of 210 with y at 150, 210 <
          // 250 and 210 > 150.
          if (f.origin.y < y + 100 && CGRectGetMaxY(f) > y) expected.push_back(NSIndexPath(s, r).description());
        }
      const auto shown = table->visibleCells();
      ASSERT_EQ(rowsOf(shown), expected) << "at " << y;
      // The order was checked above; this checks that each cell also sits on the rectangle of the
      // row the table says it shows.
      for (const auto& cell : shown)
        EXPECT_EQ(cell->frame(), table->rectForRowAtIndexPath(table->indexPathForCell(cell)));
    }
  }
}

TEST(UITableViewRows, ACellSetAsideCarriesNothingOfItsRow) {
  TestEnvironment env;
  auto list = std::make_shared<LongList>();
  list->rows = {40};
  list->editableBelow = 3;
  auto table = std::make_shared<UITableView>(CGRectMake(0, 0, 320, 132));  // rows 0 to 2
  table->setDataSource(list);
  table->setDelegate(list);
  table->setAllowsSelectionDuringEditing(true);
  table->reloadData();
  auto row = [](std::int64_t r) { return NSIndexPath::indexPathForRowInSection(r, 0); };
  ASSERT_TRUE(table->simulateTapRowAtIndexPath(row(1)));
  table->setEditing(true);
  // Highlights the cell directly, without telling the table. Selection and editing, in contrast,
  // are set through the table.
  table->cellForRowAtIndexPath(row(2))->setHighlighted(true);
  for (std::int64_t r = 0; r < 3; ++r) ASSERT_TRUE(table->cellForRowAtIndexPath(row(r))->editingControl()) << r;

  // Rows 20 to 22 take the three cells: none is selected, lit or editing.
  table->setContentOffset({0, 20 * 44});
  env.runUntilIdle();
  const auto reused = table->visibleCells();
  ASSERT_EQ(rowsOf(reused), (std::vector<std::string>{"{0, 20}", "{0, 21}", "{0, 22}"}));
  // Still three: the checks below therefore look at the very cells that were selected, lit and
  // editing before.
  EXPECT_EQ(list->made, 3);
  for (const auto& cell : reused) {
    SCOPED_TRACE(cell->textLabel()->text());
    EXPECT_FALSE(cell->isSelected());
    EXPECT_FALSE(cell->isHighlighted());
    EXPECT_FALSE(cell->isEditing());
    EXPECT_EQ(cell->editingControl(), nullptr);
    EXPECT_EQ(cell->contentView()->frame().origin.x, 0) << "the content back in its place";
  }
  // Back at the top the table gives the rows their own state again.
  table->setContentOffset({0, 0});
  EXPECT_TRUE(table->cellForRowAtIndexPath(row(1))->isSelected());
  EXPECT_FALSE(table->cellForRowAtIndexPath(row(0))->isSelected());
  EXPECT_TRUE(table->cellForRowAtIndexPath(row(0))->editingControl());
  // The highlight belonged to the cell alone, so it does not return with the row as the selection
  // and the editing control do.
  EXPECT_FALSE(table->cellForRowAtIndexPath(row(2))->isHighlighted());
}

TEST(UITableViewRows, ThePoolKeepsOnlyCellsWithAnIdentifierAndNoMoreThanAScreenNeeds) {
  TestEnvironment env;
  // Makes a new cell for each request and never dequeues, so nothing is taken from the pool until
  // the test counts it.
  struct Plain : UITableViewDataSource {
    std::string identifier;
    std::int64_t tableViewNumberOfRowsInSection(UITableView&, std::int64_t) override { return 100; }
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView&,
                                                                   const std::shared_ptr<NSIndexPath>&) override {
      return std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, identifier);  // never reused
    }
  };
  for (const std::string identifier : {"", "kept"}) {
    SCOPED_TRACE(identifier);
    auto plain = std::make_shared<Plain>();
    plain->identifier = identifier;
    auto table = std::make_shared<UITableView>(CGRectMake(0, 0, 320, 88));  // two rows
    table->setDataSource(plain);
    table->reloadData();
    // Moves down one row at a time, two rows filling the screen exactly at each offset. The last
    // offset is 4268, showing rows 97 and 98.
    for (CGFloat y = 0; y < 4400 - 88; y += 44) table->setContentOffset({0, y});
    // The result is not used: asking for the visible cells brings the table up to its last offset
    // before the pool is counted.
    table->visibleCells();
    // Dequeuing takes a cell out of the pool, so the loop ends when none is left and its count is
    // what the pool held.
    std::size_t waiting = 0;
    while (table->dequeueReusableCellWithIdentifier(identifier)) ++waiting;
    // The upper limit of two is the number of rows that fill the 88 points.
    EXPECT_EQ(waiting, identifier.empty() ? 0u : 2u);
  }
}

TEST(UITableViewRows, ADataSourceThatReloadsWhileGivingACellLeavesTheRowsOnScreen) {
  TestEnvironment env;
  auto list = std::make_shared<LongList>();
  list->rows = {50};
  auto table = std::make_shared<UITableView>(CGRectMake(0, 0, 320, 100));
  table->setDataSource(list);
  table->setDelegate(list);
  table->reloadData();
  // The table is not told yet and goes on with 50 rows. It learns of the 30 in the middle of
  // laying out, when the first cell asked for sets off the reload.
  list->rows = {30};
  list->reloadOnceInside = true;
  // 880 is a valid offset for both lengths, as 30 rows are 1320 points high, so rows 20 to 22 are
  // the right answer before and after the reload.
  table->setContentOffset({0, 20 * 44});
  table->layoutIfNeeded();
  EXPECT_EQ(table->numberOfRowsInSection(0), 30);
  EXPECT_EQ(rowsOf(table->visibleCells()), (std::vector<std::string>{"{0, 20}", "{0, 21}", "{0, 22}"}));
  // Compares the view tree with the table's own record of its cells, since a cell left over from
  // the interrupted layout would show up only among the subviews.
  EXPECT_EQ(rowsOf(cellSubviews(*table)), rowsOf(table->visibleCells())) << "no cell of the first try stays behind";
}
