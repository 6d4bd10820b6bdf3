#include <gtest/gtest.h>

#include <string>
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
      cell->setSelectedBackgroundView(std::make_shared<UIView>());
    }
    cell->textLabel()->setText(titles[static_cast<std::size_t>(ip->row())]);
    return cell;
  }
  CGFloat tableViewHeightForRowAtIndexPath(UITableView& t, const std::shared_ptr<NSIndexPath>& ip) override {
    return ip->row() == 1 ? 80 : t.rowHeight();
  }
  std::shared_ptr<NSIndexPath> tableViewWillSelectRowAtIndexPath(UITableView&,
                                                                const std::shared_ptr<NSIndexPath>& ip) override {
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

TEST(UITableViewRows, RowsComeFromTheDataSourceWithTheDelegatesHeights) {
  TestEnvironment env;
  auto list = std::make_shared<List>();
  auto table = std::make_shared<UITableView>(CGRectMake(0, 0, 295, 300));
  table->setRowHeight(63);
  table->setDataSource(list);
  table->setDelegate(list);
  env.runUntilIdle();  // a table loads itself on its first layout
  ASSERT_EQ(table->numberOfRowsInSection(0), 3);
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
  EXPECT_EQ(list->reused, 2);
  EXPECT_EQ(table->visibleCells().size(), 2u);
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
  EXPECT_EQ(list->log, (std::vector<std::string>{"select {0, 0}", "deselect {0, 0}", "select {0, 1}"}));
  EXPECT_TRUE(table->cellForRowAtIndexPath(row(1))->isSelected());
  EXPECT_FALSE(table->cellForRowAtIndexPath(row(0))->isSelected());
  auto selectedBackground = table->cellForRowAtIndexPath(row(1))->selectedBackgroundView();
  EXPECT_EQ(selectedBackground->superview(), table->cellForRowAtIndexPath(row(1))) << "shown behind the content";

  list->refuseRow2 = true;
  EXPECT_FALSE(table->simulateTapRowAtIndexPath(row(2)));
  EXPECT_FALSE(table->simulateTapRowAtIndexPath(row(7)));
  EXPECT_EQ(table->indexPathForSelectedRow()->row(), 1);
  table->deselectRowAtIndexPathAnimated(row(1), true);
  EXPECT_EQ(table->indexPathForSelectedRow(), nullptr);
  EXPECT_EQ(selectedBackground->superview(), nullptr);
  table->setAllowsSelection(false);
  EXPECT_FALSE(table->simulateTapRowAtIndexPath(row(0)));
  EXPECT_EQ(list->log.size(), 3u);
}

namespace {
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
  scroll->setContentSize(CGSizeMake(3 * 320, 480));
  auto page = std::make_shared<UIView>(CGRectMake(640, 0, 320, 480));
  scroll->addSubview(page);
  EXPECT_TRUE(scroll->simulateScrollTo({400, 0}));
  EXPECT_EQ(scroll->contentOffset(), CGPointMake(320, 0));
  EXPECT_EQ(scroll->currentPageX(), 1);
  scroll->simulateScrollTo({5000, 30});
  EXPECT_EQ(scroll->contentOffset(), CGPointMake(640, 0)) << "held within the content";
  EXPECT_EQ(scroll->bounds().origin, CGPointMake(640, 0)) << "the offset is the bounds' origin";
  EXPECT_EQ(page->convertPointToView({0, 0}, nullptr), CGPointMake(0, 0)) << "the last page fills the view";
  EXPECT_EQ(delegate->log, (std::vector<std::string>{"drag", "scroll {320, 0}", "stop", "drag", "scroll {640, 0}", "stop"}));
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
  table->setContentOffset(CGPointMake(0, 100));
  EXPECT_EQ(table->cellForRowAtIndexPath(row(0)), nullptr) << "scrolled off the top";
  EXPECT_TRUE(table->cellForRowAtIndexPath(row(4)));
  EXPECT_TRUE(table->simulateTapRowAtIndexPath(row(0))) << "an off-screen row can still be selected";

  // A row reload asks for that one row's cell again; a section reload for the section's rows.
  const int made = list->made + list->reused;
  list->titles[4] = std::string("E");
  table->reloadRowsAtIndexPathsWithRowAnimation({row(4), row(9)}, UITableViewRowAnimationNone);
  EXPECT_EQ(list->made + list->reused, made + 1);
  EXPECT_EQ(table->cellForRowAtIndexPath(row(4))->textLabel()->text(), "E");
  EXPECT_EQ(table->lastReloadAnimation(), UITableViewRowAnimationNone);
  list->titles.pop_back();
  table->reloadSectionsWithRowAnimation({0, 3}, UITableViewRowAnimationFade);
  EXPECT_EQ(table->numberOfRowsInSection(0), 4);
  EXPECT_EQ(table->rectForRowAtIndexPath(row(4)), CGRectZero);
  EXPECT_EQ(table->lastReloadAnimation(), UITableViewRowAnimationFade);
  EXPECT_TRUE(table->indexPathForSelectedRow()) << "the selected row is still there";
}
