// The table base controller and its index helper: misuse of the helper, hidden rows, the first
// and last shown rows, the zero cell, taps and memory warnings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interface/ZJTableBaseViewController.h"
#include "tests/interface/InterfaceTestSupport.h"

namespace {
// Each call makes a new object, so two calls with the same number give equal values that are not
// the same object; the "absent value" case below depends on that.
Id value(long long v) { return NSNumber::make(v); }

// Rows of types 1, 2 and 3 in section 0 and type 4 alone in section 1.
class Screen : public ZJTableBaseViewController {
  VELNORIA_OBJECT(Screen, ZJTableBaseViewController)
 public:
  std::vector<std::string> taps;
  Screen() {
    // Both sections exist before any type is added, because the index helper answers -1 and stores
    // nothing for a section that is not there.
    addSection();
    addSection();
    for (int t : {1, 2, 3}) addCellTypeToSection(t, 0);
    addCellTypeToSection(4, 1);
  }
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& table,
                                                                 const std::shared_ptr<NSIndexPath>& ip) override {
    // The base class must be asked first: it answers the zero cell for a hidden row and null for a
    // shown one. Building a cell without asking it would give hidden rows ordinary cells.
    if (auto cell = ZJTableBaseViewController::tableViewCellForRowAtIndexPath(table, ip)) return cell;
    auto cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, "row");
    // The text names the row's type, so a test holding only the cell can tell which row it was
    // made for.
    cell->textLabel()->setText("type " + std::to_string(cellTypeOfIndexPath(ip)));
    return cell;
  }
  // Writes the type and the cell's own text side by side, as in "3 type 3", so a cell passed with
  // the wrong type shows up in the string.
  void onDidSelectedOfCellCellType(const std::shared_ptr<UITableViewCell>& cell, std::int64_t type) override {
    taps.push_back(std::to_string(type) + " " + (cell ? cell->textLabel()->text() : "no cell"));
  }
};

// Takes the section first, while the factory it calls takes the row first; at(1, 0) is row 0 of
// section 1.
std::shared_ptr<NSIndexPath> at(std::int64_t section, std::int64_t row) {
  return NSIndexPath::indexPathForRowInSection(row, section);
}
}  // namespace

TEST(IndexHelper, MisuseChangesNothingAndAnswersNothing) {
  platform::testkit::TestEnvironment env;
  ZJTableViewDataIndexHelper h;
  // Adding answers the new index: section 0 here, then rows 0 and 1 for the two values.
  EXPECT_EQ(h.addSection(), 0);
  EXPECT_EQ(h.addValueToSection(value(10), 0), 0);
  EXPECT_EQ(h.addValueToSection(value(11), 0), 1);
  struct Case {
    const char* name;
    std::function<bool()> answersNothing;
  };
  // The lambdas hold the one helper by reference, so the cases run in turn on the same section and
  // its two values.
  const Case cases[] = {
      {"a value to a missing section", [&] { return h.addValueToSection(value(1), 1) == -1; }},
      {"a value to section -1", [&] { return h.addValueToSection(value(1), -1) == -1; }},
      {"a null value", [&] { return h.addValueToSection(nullptr, 0) == -1; }},
      {"removing section -1", [&] { h.removeSection(-1); return true; }},
      {"removing a missing section", [&] { h.removeSection(3); return true; }},
      {"setting a missing row", [&] { return !h.setValueAtRowOfSection(value(1), 2, 0); }},
      {"setting a row of a missing section", [&] { return !h.setValueAtIndexPath(value(1), at(4, 0)); }},
      {"a missing row", [&] { return h.valueAtRowOfSection(-1, 0) == nullptr && h.valueAtIndexPath(at(0, 5)) == nullptr; }},
      {"counting a missing section", [&] { return h.valueCountOfSection(9) == 0; }},
      {"an absent value", [&] { return h.indexPathOfValue(value(10)) == nullptr; }},  // equal, not the same object
  };
  // The counts are checked again after each case. They are the real check for the two removing
  // cases, whose lambdas return true whatever the call did.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(c.answersNothing());
    EXPECT_EQ(h.sectionCount(), 1);
    EXPECT_EQ(h.totalValueCount(), 2);
  }
  // A null value removes the row it is set at.
  Id second = h.valueAtRowOfSection(1, 0);
  // Row 0 held 10 and row 1 held 11. Removing row 0 moves 11 up, and looking up that same stored
  // object now answers row 0.
  EXPECT_TRUE(h.setValueAtRowOfSection(nullptr, 0, 0));
  EXPECT_EQ(h.valueAtRowOfSection(0, 0), second);
  EXPECT_TRUE(h.indexPathOfValue(second)->isEqual(at(0, 0).get()));
}

struct TableFixture : ::testing::Test {
  // Declared first, so the environment is built before the screen and outlives it.
  platform::testkit::TestEnvironment env;
  std::shared_ptr<Screen> screen = std::make_shared<Screen>();
  std::shared_ptr<UITableView> table;
  void SetUp() override {
    // Asking for the view loads it, and the table comes with it, so the table is fetched only
    // afterwards.
    screen->view();
    table = screen->tableView();
    ASSERT_TRUE(table);
    table->reloadData();
  }
};

// Hidden types behave as a set: the second hide adds no second entry, so one show is enough to
// undo both.
TEST_F(TableFixture, HidingATypeTwiceAndShowingItOnceLeavesItShown) {
  screen->setHiddenOfCellType(true, 2);
  screen->setHiddenOfCellType(true, 2);
  EXPECT_EQ(screen->arHiddenCellTypes(), (std::vector<std::int64_t>{2}));
  screen->setHiddenOfCellType(false, 2);
  EXPECT_FALSE(screen->isHiddenOfCellType(2));
  // Type 99 was never added and section -1 does not exist, so both removals leave the four types
  // in place.
  screen->removeCellType(99);
  screen->removeSection(-1);
  EXPECT_EQ(screen->dih()->totalValueCount(), 4);
}

TEST_F(TableFixture, AHiddenRowShowsTheZeroCellAndAHiddenTypeAloneDropsItsHeader) {
  screen->setHiddenOfCellType(true, 2);
  screen->setHiddenOfCellType(true, 4);
  // Reloading after the change makes the table ask for its heights again before the rectangles are
  // read.
  table->reloadData();
  // A hidden row keeps its index path and only shrinks to height 0, so type 3 stays at row 2
  // instead of moving up.
  EXPECT_EQ(table->rectForRowAtIndexPath(at(0, 1)).size.height, 0);
  EXPECT_EQ(table->rectForRowAtIndexPath(at(0, 0)).size.height, 44);
  EXPECT_TRUE(screen->isZeroOfCell(screen->tableViewCellForRowAtIndexPath(*table, at(0, 1))));
  EXPECT_FALSE(screen->isZeroOfCell(screen->tableViewCellForRowAtIndexPath(*table, at(0, 0))));
  auto cell = screen->zeroCellForTableView(*table);
  EXPECT_EQ(cell->reuseIdentifier(), ZJTableBaseViewController::kZeroCellIdentifier);
  EXPECT_EQ(cell->alpha(), 0);

  // Section 0 keeps its header; section 1, whose one row is hidden, loses it.
  EXPECT_EQ(table->rectForHeaderInSection(0).size.height, 10);
  EXPECT_EQ(table->headerViewForSection(0)->frame().size.width, screen->view()->bounds().size.width);
  EXPECT_EQ(table->rectForHeaderInSection(1).size.height, 0);
  EXPECT_EQ(table->headerViewForSection(1)->frame().size.height, 0);
  EXPECT_EQ(table->rectForRowAtIndexPath(at(1, 0)).size.height, 0);
  // Section 0 gives its header of 10 and types 1 and 3 at 44 each, 98 in all; section 1 adds
  // nothing.
  EXPECT_EQ(table->contentSize().height, 10 + 44 + 0 + 44);
}

TEST_F(TableFixture, TheFirstAndLastShownRowsOfASection) {
  struct Case {
    // Types, while the expected answers below are rows: type t sits at row t - 1. Hiding types 1
    // and 3 leaves type 2, so row 1 is both first and last.
    std::vector<std::int64_t> hidden;
    std::int64_t top, bottom;  // in section 0
  };
  const Case cases[] = {
      {{}, 0, 2},
      {{1}, 1, 2},
      {{3}, 0, 1},
      {{1, 3}, 1, 1},
      {{1, 2, 3}, 2, 0},  // all hidden: the last row is "first", row 0 is "last"
  };
  for (const auto& c : cases) {
    // The cases share one screen, so the types hidden by the case before are shown again first.
    for (std::int64_t t : {1, 2, 3}) screen->setHiddenOfCellType(false, t);
    for (std::int64_t t : c.hidden) screen->setHiddenOfCellType(true, t);
    for (std::int64_t row = 0; row < 3; ++row) {
      SCOPED_TRACE(std::to_string(c.hidden.size()) + " hidden, row " + std::to_string(row));
      EXPECT_EQ(screen->isTopItemOfSectionForIndexPath(at(0, row)), row == c.top);
      EXPECT_EQ(screen->isBottomItemOfSectionForIndexPath(at(0, row)), row == c.bottom);
    }
  }
  // The new section has index 2 and no rows.
  screen->addSection();
  EXPECT_TRUE(screen->isTopItemOfSectionForIndexPath(at(2, 0))) << "an empty section answers row 0";
  EXPECT_TRUE(screen->isBottomItemOfSectionForIndexPath(at(2, 0)));
}

TEST_F(TableFixture, ATapReachesTheSubclassWithTheRowsTypeAndCell) {
  ASSERT_TRUE(table->simulateTapRowAtIndexPath(at(0, 2)));
  ASSERT_TRUE(table->simulateTapRowAtIndexPath(at(1, 0)));
  EXPECT_EQ(screen->taps, (std::vector<std::string>{"3 type 3", "4 type 4"}));
  EXPECT_EQ(screen->indexPathOfCellType(4)->section(), 1);
  // A path with no row answers type 0, which is why the types used here start at 1.
  EXPECT_EQ(screen->cellTypeOfIndexPath(at(5, 5)), 0);
  EXPECT_EQ(screen->cellOfType(3)->textLabel()->text(), "type 3");
  EXPECT_EQ(screen->cellOfType(99), nullptr);
}

TEST_F(TableFixture, AMemoryWarningDropsTheViewOnlyOffScreen) {
  auto window = std::make_shared<UIWindow>();
  window->setRootViewController(screen);
  // With the screen as the root of a visible window, the first warning has to leave its view
  // loaded.
  window->makeKeyAndVisible();
  UIApplication::sharedApplication()->simulateMemoryWarning();
  EXPECT_TRUE(screen->isViewLoaded());
  window->setRootViewController(nullptr);
  UIApplication::sharedApplication()->simulateMemoryWarning();
  EXPECT_FALSE(screen->isViewLoaded());
  screen->view();
  // The fixture still holds the old table, so the new one cannot have been given the same address
  // and the comparison is sound.
  EXPECT_NE(screen->tableView(), table) << "a new table comes with the new view";
}

TEST(TableBase, EveryInitialiserSetsTheDefaults) {
  platform::testkit::TestEnvironment env;
  auto plain = std::make_shared<ZJTableBaseViewController>();
  auto named = std::make_shared<ZJTableBaseViewController>("ZJTableBaseViewController", nullptr);
  auto decoded = ZJTableBaseViewController::initWithCoder(nullptr);
  // The plain, nib and decoder routes must all end with the same heights, an index helper with no
  // sections and nothing hidden.
  for (const auto& vc : {plain, named, decoded}) {
    EXPECT_EQ(vc->fTableCellHeight(), 44.0);
    EXPECT_EQ(vc->fTableSectionHeaderHeight(), 10.0);
    EXPECT_EQ(vc->dih()->sectionCount(), 0);
    EXPECT_TRUE(vc->arHiddenCellTypes().empty());
  }
  // The plain initialiser takes the class's own nib name, while the decoded controller has none.
  EXPECT_EQ(plain->nibName(), "ZJTableBaseViewController");
  EXPECT_TRUE(decoded->nibName().empty());
  EXPECT_TRUE(plain->view() && plain->tableView()) << "the library's nib connects the table";
  EXPECT_EQ(plain->tableView()->dataSource(), plain);
}
