// The waterfall view: column geometry and the shortest-column rule, margins and column counts,
// adding cells, the visible cells against a model while scrolling, reuse pools and taps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "interface/ZJWaterflowView.h"
#include "tests/interface/InterfaceTestSupport.h"

using platform::testkit::TestEnvironment;

namespace {
// Counts its preparations for reuse, which is how the tests tell a cell that scrolled away from
// one pooled by a reload.
class Cell : public ZJWaterflowViewCell {
  VELNORIA_OBJECT(Cell, ZJWaterflowViewCell)
 public:
  using ZJWaterflowViewCell::ZJWaterflowViewCell;
  int prepared = 0;
  void prepareForReuse() override { ++prepared; }
};

// Answers from a plain list of sizes, so a test adds cells by adding sizes and then telling the
// view. Its counters show how much work the view asked for.
class Sizes : public ZJWaterflowViewDataSource {
 public:
  std::vector<CGSize> sizes;
  int sizeCalls = 0, made = 0;
  std::string identifier = "cell";
  std::int64_t waterflowViewNumberOfCells(ZJWaterflowView&) override { return static_cast<std::int64_t>(sizes.size()); }
  CGSize waterflowViewReferentSizeForCellAtIndex(ZJWaterflowView&, std::int64_t index) override {
    ++sizeCalls;
    // at() throws for an index outside the list, so a view asking beyond the count fails loudly.
    return sizes.at(static_cast<std::size_t>(index));
  }
  std::shared_ptr<ZJWaterflowViewCell> waterflowViewCellAtIndex(ZJWaterflowView& view, std::int64_t) override {
    // Pooled cells are used first, so `made` counts only the cells that reuse could not supply.
    if (auto cell = view.dequeueReusableCellWithReuseIdentifier(identifier)) return cell;
    ++made;
    return std::make_shared<Cell>(identifier);
  }
};

// A delegate answering only the messages it is given values for.
class Delegate : public NSObject, public ZJWaterflowViewDelegate {
  VELNORIA_OBJECT(Delegate, NSObject)
 public:
  // Sent as it stands, so the default 0 asks the view to work out the count itself.
  long long columns = 0;
  double width = 0;
  std::vector<CGPoint> points;
  std::vector<long long> selected;
  std::shared_ptr<NSNumber> numberOfColumns(std::shared_ptr<ZJWaterflowView>) { return NSNumber::make(columns); }
  std::shared_ptr<NSNumber> widthForColumns(std::shared_ptr<ZJWaterflowView>) { return NSNumber::make(width); }
  void tapped(std::shared_ptr<ZJWaterflowView>, std::shared_ptr<NSValue> p) { points.push_back(p->CGPointValue()); }
  void didSelect(std::shared_ptr<ZJWaterflowView>, long long index) { selected.push_back(index); }
};
// A message of the shared base, registered for one of the classes below.
template <typename D, typename R, typename... A>
auto as(R (Delegate::*fn)(A...)) {
  // A pointer to a base member converts to one of a derived class, but the address of an inherited
  // method still has the base's type. The cast gives the method table a pointer of the class it
  // belongs to.
  return static_cast<R (D::*)(A...)>(fn);
}

// Answers both the count and the width, so a count of 0 comes with a width from which the view can
// work out how many columns fit.
class ColumnsDelegate : public Delegate {
  VELNORIA_OBJECT(ColumnsDelegate, Delegate)
 public:
  // Only what is registered here is answered; the tap methods are inherited too but stay
  // unanswered.
  static void registerMethods(platform::MethodTable<ColumnsDelegate>& t) {
    t.method(kNumberOfColumns, as<ColumnsDelegate>(&Delegate::numberOfColumns));
    t.method(kWidthForColumns, as<ColumnsDelegate>(&Delegate::widthForColumns));
  }
};
// Answers the width alone, leaving the column count to the view, which is 2 in the tests below.
class WidthDelegate : public Delegate {
  VELNORIA_OBJECT(WidthDelegate, Delegate)
 public:
  static void registerMethods(platform::MethodTable<WidthDelegate>& t) {
    t.method(kWidthForColumns, as<WidthDelegate>(&Delegate::widthForColumns));
  }
};
class TapDelegate : public Delegate {
  VELNORIA_OBJECT(TapDelegate, Delegate)
 public:
  static void registerMethods(platform::MethodTable<TapDelegate>& t) {
    t.method(kTappedAtPoint, as<TapDelegate>(&Delegate::tapped));
    t.method(kDidSelectCellAtIndex, as<TapDelegate>(&Delegate::didSelect));
  }
};

// A view of 320 by 480 with its data source set. Most figures in the tests below follow from that
// size and margins of 10.
struct Flow {
  std::shared_ptr<Sizes> data = std::make_shared<Sizes>();
  std::shared_ptr<ZJWaterflowView> view = std::make_shared<ZJWaterflowView>(CGRectMake(0, 0, 320, 480));
  explicit Flow(std::vector<CGSize> sizes = {}) {
    data->sizes = std::move(sizes);
    view->setDataSource(data);
  }
  // Lists each cell's column in cell order. In the view's index paths the section is the column
  // and the row is the place within it.
  std::vector<std::int64_t> columns() const {
    std::vector<std::int64_t> c;
    for (const auto& p : view->indexPaths()) c.push_back(p->section());
    return c;
  }
};

// Square sizes, so every cell ends up as high as its column is wide: 145 with two columns.
std::vector<CGSize> equal(int n) { return std::vector<CGSize>(static_cast<std::size_t>(n), CGSizeMake(100, 100)); }
}  // namespace

TEST(WaterflowView, TwoColumnsFillTheWidthAndEachCellGoesToTheColumnEndingHighest) {
  TestEnvironment env;
  Flow f({CGSizeMake(100, 100), CGSizeMake(100, 50), CGSizeMake(100, 100)});
  f.view->setHeaderView(std::make_shared<UIView>(CGRectMake(0, 0, 1, 40)));
  // Two columns and three gaps of 10 fill 320: (320 - 30) / 2 = 145. The second column starts at
  // 10 + 145 + 10 = 165.
  EXPECT_EQ(f.view->widthOfColumns(), 145);
  ASSERT_EQ(f.view->columnData().size(), 2u);
  EXPECT_EQ(f.view->columnData()[0]->xPos(), 10);
  EXPECT_EQ(f.view->columnData()[1]->xPos(), 165);
  // Both columns start at 50, below the header of 40 and the margin of 10. Cell 0 ends at 195.
  // Cell 1 is 145 * 50 / 100 = 72.5 high and ends at 122.5, so column 1 ends highest and takes
  // cell 2 at 132.5.
  EXPECT_EQ(f.columns(), (std::vector<std::int64_t>{0, 1, 1}));
  EXPECT_EQ(f.view->rectOfCellAtIndex(0), CGRectMake(10, 50, 145, 145));
  EXPECT_EQ(f.view->rectOfCellAtIndex(1), CGRectMake(165, 50, 145, 72.5));
  EXPECT_EQ(f.view->rectOfCellAtIndex(2), CGRectMake(165, 132.5, 145, 145));
  EXPECT_EQ(f.view->numberOfCellsInColumn(1), 2);
  // The footer goes below the longest column, here column 1: its last cell ends at 277.5, and the
  // bottom margin makes 287.5.
  EXPECT_EQ(f.view->footerTop(), 50 + 72.5 + 10 + 145 + 10);
  EXPECT_EQ(f.view->contentSize(), CGSizeMake(320, f.view->footerTop()));
  // The header was given a width of 1; the view stretches it to its own width and keeps the
  // height.
  EXPECT_EQ(f.view->headerView()->frame(), CGRectMake(0, 0, 320, 40));
  EXPECT_EQ(f.view->indexForCellAtIndexPath(NSIndexPath::indexPathForRowInSection(1, 1)), 2);

  // Indexes and paths not laid out.
  EXPECT_EQ(f.view->indexPathForCellAtIndex(3), nullptr);
  EXPECT_EQ(f.view->indexPathForCellAtIndex(-1), nullptr);
  EXPECT_EQ(f.view->rectOfCellAtIndex(7), CGRectZero);
  EXPECT_EQ(f.view->indexForCellAtIndexPath(NSIndexPath::indexPathForRowInSection(0, 5)), -1);
  EXPECT_EQ(f.view->columnData()[0]->rectAtRow(1), CGRectZero);

  Flow three(equal(3));
  three.view->setNumberOfColumns(3);
  three.view->reloadData();
  // Each cell finds a column that is still empty, so equal cells fill the first row from left to
  // right.
  EXPECT_EQ(three.columns(), (std::vector<std::int64_t>{0, 1, 2}));

  Flow none;
  none.view->setHeaderView(std::make_shared<UIView>(CGRectMake(0, 0, 1, 40)));
  // With no cells the footer still clears the header and both the top and bottom margins: 60.
  EXPECT_EQ(none.view->footerTop(), 40 + 10 + 10);
}

TEST(WaterflowView, MarginModesAndDelegateColumnCounts) {
  TestEnvironment env;
  struct Case {
    double width;
    // Mode 1 shares what the columns leave among the gaps. Two of 150 leave 20 for three gaps, 20
    // / 3 each; two of 170 need 340, more than 320, so the margin stops at 0 instead of going
    // negative.
    double margin;
  } evenCases[] = {{150, 20.0 / 3}, {170, 0}};
  for (const auto& c : evenCases) {
    Flow f;
    auto d = std::make_shared<WidthDelegate>();
    d->width = c.width;
    f.view->setDelegate(d);
    f.view->setCellMode(1);
    const auto m = f.view->currentMargins();
    for (double v : {m.left, m.top, m.right, m.bottom, m.columns, m.rows}) EXPECT_NEAR(v, c.margin, 1e-9) << c.width;
  }
  // Mode 0 centres the columns: 2 of 100 with a gap of 10 leave 55 on each side.
  {
    Flow f;
    auto d = std::make_shared<WidthDelegate>();
    d->width = 100;
    f.view->setDelegate(d);
    EXPECT_EQ(f.view->currentMargins().left, 55);
    EXPECT_EQ(f.view->currentMargins().right, 55);
  }
  // A count below 1 means as many columns as fit; a pitch that is not positive fits none.
  struct Dyn {
    // A column's pitch is its width plus the gap, measured against the full 320. Width 90 has a
    // pitch of 100, so three fit; 150 has 160, so two fit, though the side margins would take them
    // past 320; 400 does not fit once. The last two rows have pitches of 0 and -10.
    double width, gap;
    std::int64_t columns;
  } dynCases[] = {{90, 10, 3}, {150, 10, 2}, {400, 10, 0}, {0, 0, 0}, {-20, 10, 0}};
  for (const auto& c : dynCases) {
    Flow f(equal(5));
    auto d = std::make_shared<ColumnsDelegate>();
    d->columns = 0;
    d->width = c.width;
    f.view->setDelegate(d);
    // Only the fifth value, the gap between columns, changes from case to case.
    f.view->setCurrentMargins({10, 10, 10, 10, c.gap, 10});
    EXPECT_EQ(f.view->numberOfColumns(), c.columns) << c.width;
    EXPECT_TRUE(f.view->isDynamicColumns());
    f.view->reloadData();
    f.view->layoutIfNeeded();
    EXPECT_EQ(f.view->columnData().size(), static_cast<std::size_t>(c.columns));
    // With no columns there is no longest one to measure, and the footer must still be a real
    // number.
    EXPECT_TRUE(std::isfinite(f.view->footerTop()));
    if (c.columns == 0) {
      EXPECT_TRUE(f.view->visibleCells().empty());
    }
    // The new count shows at the next question, without a reload, and a positive count ends the
    // dynamic mode.
    d->columns = 2;
    EXPECT_EQ(f.view->numberOfColumns(), 2);
    EXPECT_FALSE(f.view->isDynamicColumns());
  }
}

TEST(WaterflowView, ReferenceSizesWithoutAPositiveWidthGiveHeightZero) {
  TestEnvironment env;
  Flow f({CGSizeMake(0, 100), CGSizeMake(-5, 100), CGSizeMake(100, NAN), CGSizeMake(100, 50)});
  f.view->reloadData();
  // The height is the column width times height over width, which has no usable answer for these
  // three. They keep the width of 145 and get height 0.
  for (std::int64_t k = 0; k < 3; ++k) EXPECT_EQ(f.view->sizeForCellAtIndex(k), CGSizeMake(145, 0)) << k;
  EXPECT_EQ(f.view->sizeForCellAtIndex(3), CGSizeMake(145, 72.5));
  f.view->layoutIfNeeded();
  // Each cell starts where the one above it ends, so a single bad height would spread to the cells
  // below; all placed frames are checked for that.
  for (const auto& cell : f.view->visibleCells()) {
    const CGRect r = cell->frame();
    EXPECT_TRUE(std::isfinite(r.origin.y) && std::isfinite(r.size.height));
  }
}

TEST(WaterflowView, MoreCellsArePlacedFromTheColumnEndingHighest) {
  TestEnvironment env;
  Flow f({CGSizeMake(100, 100), CGSizeMake(100, 50), CGSizeMake(100, 100), CGSizeMake(100, 200)});
  f.view->reloadData();
  f.view->layoutIfNeeded();
  // The cells and their frames are kept so that the later steps can show that adding moved and
  // recycled none of them.
  const auto before = f.view->visibleCells();
  std::vector<CGRect> frames;
  for (const auto& c : before) frames.push_back(c->frame());
  const auto paths = f.view->indexPaths();
  // Column 0 ends at 165 after cell 0, column 1 at 247.5 after cells 1 and 2; cell 3 (290 high)
  // takes column 0 to 465, so column 1 ends highest now and takes the next cells.
  EXPECT_EQ(f.columns(), (std::vector<std::int64_t>{0, 1, 1, 0}));

  const int sizeCalls = f.data->sizeCalls;
  f.view->reloadDataForMore();  // nothing added: nothing done
  // A call that finds no new cells must not ask for a size again.
  EXPECT_EQ(f.data->sizeCalls, sizeCalls);

  f.data->sizes.push_back(CGSizeMake(100, 100));
  f.data->sizes.push_back(CGSizeMake(100, 100));
  f.view->reloadDataForMore();
  // Column 1 takes cell 4 at 247.5, which brings it to 402.5 with its gap. That is still above
  // 465, so cell 5 goes there too.
  EXPECT_EQ(f.columns(), (std::vector<std::int64_t>{0, 1, 1, 0, 1, 1}));
  // Only the two new cells are measured.
  EXPECT_EQ(f.data->sizeCalls, sizeCalls + 2);
  ASSERT_GE(f.view->indexPaths().size(), paths.size());
  // Compares the path objects themselves, so the earlier paths must be kept, not rebuilt with
  // equal values.
  for (std::size_t k = 0; k < paths.size(); ++k) EXPECT_EQ(f.view->indexPaths()[k], paths[k]);
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(before[i]->frame(), frames[i]);
    EXPECT_NE(before[i]->superview(), nullptr);
  }
  EXPECT_EQ(f.view->rectOfCellAtIndex(4).origin.y, 10 + 72.5 + 10 + 145 + 10);

  // A column count other than the last full layout's lays everything out afresh.
  f.data->sizes.push_back(CGSizeMake(100, 100));
  f.view->setNumberOfColumns(3);
  f.view->reloadDataForMore();
  ASSERT_EQ(f.view->columnData().size(), 3u);
  ASSERT_EQ(f.view->indexPaths().size(), 7u);
  std::int64_t rows = 0;
  // The rows of the three columns must add up to the seven cells, so a cell left out or placed
  // twice in the new layout shows here.
  for (const auto& c : f.view->columnData()) rows += c->rowCount();
  EXPECT_EQ(rows, 7);
  // Cell 2 was in column 1 before; with three columns it finds the third still empty, which shows
  // that the old cells were placed again as well.
  EXPECT_EQ(f.columns()[2], 2);
}

TEST(WaterflowView, AnEmptyColumnTakesAddedCellsBelowTheHeader) {
  TestEnvironment env;
  // With a single cell, column 1 has nothing in it from which the added cell could take its top.
  Flow f(equal(1));
  f.view->setHeaderView(std::make_shared<UIView>(CGRectMake(0, 0, 1, 40)));
  f.data->sizes.push_back(CGSizeMake(100, 100));
  f.view->reloadDataForMore();
  EXPECT_EQ(f.columns(), (std::vector<std::int64_t>{0, 1}));
  // The empty column starts where a first cell would, at 40 + 10, not at the top of the view.
  EXPECT_EQ(f.view->rectOfCellAtIndex(1).origin.y, 50);
}

// The placed cells after every layout pass are exactly those whose rectangles meet the visible
// band, each in its (integral) rectangle; cells that leave are prepared and pooled.
TEST(WaterflowView, VisibleCellsFollowTheScrollOffsetAsAModelSays) {
  TestEnvironment env;
  // Fixed seeds repeat the same layouts on each run. Seeds 1 and 3 use three columns, seed 2 uses
  // two.
  for (unsigned seed : {1u, 2u, 3u}) {
    std::mt19937 rng(seed);
    // Varying heights make the columns run unevenly, so the visible cells need not be one unbroken
    // range of indexes.
    std::uniform_real_distribution<double> aspect(0.4, 1.3);
    std::vector<CGSize> sizes;
    for (int k = 0; k < 300; ++k) sizes.push_back(CGSizeMake(100, 100 * aspect(rng)));
    Flow f(sizes);
    f.view->setNumberOfColumns(static_cast<std::int64_t>(2 + seed % 2));
    f.view->reloadData();
    // The last offset at which the view, 480 high, still lies within its content.
    const double maxOffset = f.view->contentSize().height - 480;
    std::uniform_real_distribution<double> offset(0, maxOffset);
    std::vector<double> offsets;
    // The random jumps can replace all the visible cells at once. The steady steps of 97.3 keep
    // most of the band, so there some cells must stay while others come and go.
    for (int i = 0; i < 40; ++i) offsets.push_back(offset(rng));
    for (double y = 0.25; y < maxOffset; y += 97.3) offsets.push_back(y);  // a steady scroll down
    // Ends with one long jump from the bottom back to the top.
    offsets.push_back(0.5);
    int prepared = 0;
    for (double y : offsets) {
      f.view->setContentOffset(CGPointMake(0, y));
      f.view->layoutIfNeeded();
      std::set<std::int64_t> expected, placed;
      for (std::int64_t k = 0; k < static_cast<std::int64_t>(sizes.size()); ++k) {
        const CGRect r = f.view->rectOfCellAtIndex(k);
        // Both edges count as visible: at offset 100 the band runs from 100 to 580, and a cell
        // ending exactly at 100 is still expected.
        if (r.origin.y <= y + 480 && r.origin.y + r.size.height >= y) expected.insert(k);
      }
      for (const auto& cell : f.view->visibleCells()) {
        const std::int64_t k = f.view->indexOfCell(cell);
        placed.insert(k);
        // Visibility goes by the exact rectangle, but the frame is rounded outwards to whole
        // points, so the two are compared only after the same rounding.
        EXPECT_EQ(cell->frame(), CGRectIntegral(f.view->rectOfCellAtIndex(k))) << k;
        EXPECT_EQ(cell->superview().get(), f.view.get());
        EXPECT_EQ(f.view->cellAtIndex(k), cell);
      }
      // Stops the test at the first wrong offset, since the later ones start from the cells this
      // one left.
      ASSERT_EQ(placed, expected) << "seed " << seed << " offset " << y;
    }
    // Only pooled cells are counted here. The cast holds because the data source makes nothing but
    // Cell.
    for (const auto& [id, pool] : f.view->reusableCellsDictionary())
      for (const auto& c : pool) prepared += std::static_pointer_cast<Cell>(c)->prepared;
    EXPECT_GT(prepared, 0);
    // Cells are reused: far fewer are made than there are cells.
    EXPECT_LT(f.data->made, 60);

    // A reload pools every placed cell without preparing it.
    const auto placed = f.view->visibleCells();
    std::vector<int> preparedBefore;
    for (const auto& c : placed) preparedBefore.push_back(std::static_pointer_cast<Cell>(c)->prepared);
    const std::int64_t pooled = f.view->recycledCellCount();
    // A reload only empties the view into the pools; the cells come back with the next layout
    // pass, which is not run here, so none are visible.
    f.view->reloadData();
    EXPECT_TRUE(f.view->visibleCells().empty());
    EXPECT_EQ(f.view->recycledCellCount(), pooled + static_cast<std::int64_t>(placed.size()));
    for (std::size_t i = 0; i < placed.size(); ++i) {
      EXPECT_EQ(placed[i]->superview(), nullptr);
      // The count must stay as it was, since preparing belongs to cells that leave by scrolling.
      EXPECT_EQ(std::static_pointer_cast<Cell>(placed[i])->prepared, preparedBefore[i]);
    }
  }
}

TEST(WaterflowView, DequeueingHandsOutPooledCellsUnselected) {
  TestEnvironment env;
  Flow f(equal(4));
  f.data->identifier = "";
  f.view->reloadData();
  f.view->layoutIfNeeded();
  // Selecting the cells before they are pooled gives the dequeue below something to clear.
  for (const auto& c : f.view->visibleCells()) c->setSelected(true);
  f.view->reloadData();
  // Cells made with this identifier are pooled under the default one, and a request by either name
  // draws from that same pool.
  EXPECT_EQ(f.view->reusableCellsDictionary().count(kZJWaterflowViewDefaultReusableIdentifier), 1u);
  EXPECT_EQ(f.view->recycledCellCount(), 4);
  EXPECT_EQ(f.view->dequeueReusableCellWithReuseIdentifier("other"), nullptr);
  auto first = f.view->dequeueReusableCellWithReuseIdentifier("");
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(first->selected());
  auto second = f.view->dequeueReusableCellWithReuseIdentifier(kZJWaterflowViewDefaultReusableIdentifier);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  // Two of the four pooled cells were handed out, and the failed request for "other" took none.
  EXPECT_EQ(f.view->recycledCellCount(), 2);
}

TEST(WaterflowView, ATapSelectsTheCellUnderItAndTellsTheDelegate) {
  TestEnvironment env;
  Flow f(equal(4));
  auto d = std::make_shared<TapDelegate>();
  f.view->setDelegate(d);
  f.view->reloadData();
  f.view->layoutIfNeeded();
  auto tap = f.view->tapGestureRecognizer();
  // Touches still go on to the views inside the cells while the recogniser watches for a tap.
  EXPECT_FALSE(tap->cancelsTouchesInView());
  // Cell 0 covers 10 to 155 both ways, so this point is inside it.
  ASSERT_TRUE(tap->simulateTapAt(CGPointMake(20, 20)));
  auto first = f.view->cellAtIndex(0);
  EXPECT_TRUE(first->selected());
  EXPECT_EQ(f.view->lastSelectedCell(), first);
  // Equal cells: column 1 keeps cell 2, as no column ends strictly higher after cell 1.
  ASSERT_TRUE(tap->simulateTapAt(CGPointMake(200, 170)));
  // Cell 2 covers 165 to 310 both ways and so holds the second point. Selecting it clears the cell
  // selected before, so one cell at a time is selected.
  EXPECT_FALSE(first->selected());
  EXPECT_TRUE(f.view->cellAtIndex(2)->selected());
  ASSERT_TRUE(tap->simulateTapAt(CGPointMake(5, 5)));  // in the margin: no cell
  EXPECT_TRUE(f.view->cellAtIndex(2)->selected());
  // The delegate hears the point of every tap, but a selection only when a cell was hit, so the
  // tap in the margin adds to the first list alone.
  EXPECT_EQ(d->points, (std::vector<CGPoint>{{20, 20}, {200, 170}, {5, 5}}));
  EXPECT_EQ(d->selected, (std::vector<long long>{0, 2}));

  // A scroll view by default does not cancel touches in controls. Answering true for a button as
  // well lets a drag that starts on one still scroll.
  EXPECT_TRUE(f.view->touchesShouldCancelInContentView(std::make_shared<UIButton>(CGRectZero)));
  EXPECT_TRUE(f.view->touchesShouldCancelInContentView(std::make_shared<UIView>(CGRectZero)));
}
