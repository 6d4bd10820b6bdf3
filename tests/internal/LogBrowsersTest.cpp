// The log-file list and the log viewer, driven as a developer would: through the local debug
// log's activeDevelopUI, the action sheets, the rows' controls, the toolbars and the keyboard.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Foundation.h"
#include "platform/core/Text.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/ui/UIKit.h"
#include "service/log/ZJFileWritter.h"
#include "internal/ZJLogFilesBrowser.h"
#include "internal/ZJLogsBrowser.h"
#include "service/log/ZJSystemLogger.h"

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

namespace {

// The lists are presented on root, while openViewer() replaces the window's root controller. A
// test that uses both has to open the list first.
struct Browsers : ::testing::Test {
  platform::testkit::TestEnvironment env;
  std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>();
  std::shared_ptr<UIViewController> root = std::make_shared<UIViewController>();

  void SetUp() override {
    window->makeKeyAndVisible();
    window->setRootViewController(root);
    env.runUntilIdle();
  }

  std::string folder() const { return env.homeFolder() + "/Documents/SystemLogs"; }
  // Creates the folder when needed and replaces a file of the same name. Binary mode keeps the
  // bytes as given, and the temporary stream closes at the end of the statement, so the file is
  // complete on return.
  void put(const std::string& name, const std::string& bytes) const {
    fs::create_directories(folder());
    std::ofstream(folder() + "/" + name, std::ios::binary) << bytes;
  }
  // The names in the order the logger reports them; no result from the logger counts as an empty
  // list.
  Names listing() const {
    Names out;
    if (auto files = ZJSystemLogger::allLogFiles())
      for (const auto& f : *files) out.push_back(platform::stringValue(f));
    return out;
  }

  // The list as the developer menu's "Log" opens it, once the folder has been read.
  std::shared_ptr<ZJLogFilesBrowser> openList() {
    // The log has to be on and the browser registered before activeDevelopUI, which presents it.
    // The second of clock time covers the presentation and the reading of the folder. The result
    // is null when root presents no navigation controller or its top screen is not the list.
    ZJSystemLogger::instance()->setEnabled(true);
    ZJLogFilesBrowser::registerWithSystemLogger();
    ZJSystemLogger::activeDevelopUI();
    env.fastForwardBy(1);
    auto nav = std::dynamic_pointer_cast<UINavigationController>(root->presentedViewController());
    if (!nav) return nullptr;
    return std::dynamic_pointer_cast<ZJLogFilesBrowser>(nav->topViewController());
  }
  // The viewer of one file, as the root of a navigation controller in the window.
  std::shared_ptr<ZJLogsBrowser> openViewer(const std::string& name) {
    // The name is set before the viewer enters the window, because the file is read as its view
    // loads. The former root controller is released by the window, so an earlier viewer lives on
    // only while a test holds it.
    auto viewer = std::make_shared<ZJLogsBrowser>();
    viewer->setFileName(name);
    window->setRootViewController(UINavigationController::initWithRootViewController(viewer));
    env.fastForwardBy(1);
    return viewer;
  }
  // Sees just the cells on screen, so comparing it with a whole list works while all the rows fit.
  static Names rows(UITableView& table) {
    Names out;
    for (const auto& cell : table.visibleCells()) out.push_back(cell->textLabel()->text());
    return out;
  }
  static std::shared_ptr<UIModalAlert> sheet() { return UIModalAlert::topmostAlert(); }
  // Fails when no alert is up or no button has that title. The failure ends choose() but not the
  // calling test, whose later checks still run.
  void choose(const std::string& button) {
    auto s = sheet();
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->tapButtonWithTitle(button)) << button;
    env.runUntilIdle();
  }
  // Taps the first item with the title. False means that no item has it or that the item refused
  // the tap.
  static bool tapItem(const std::shared_ptr<UIToolbar>& bar, const std::string& title) {
    for (const auto& item : bar->items())
      if (item->title() == title) return item->tap();
    return false;
  }
};

std::shared_ptr<NSIndexPath> row(std::int64_t r) { return NSIndexPath::indexPathForRowInSection(r, 0); }

// The ranges of a text that carry a background colour, as "location+length".
Names highlighted(const NSAttributedString& text) {
  // One entry for each run with a background colour, whatever the colour. A match of 5 units at
  // position 21 reads "21+5".
  Names out;
  for (const auto& run : text.runs())
    if (run.attributes.count(NSBackgroundColorAttributeName))
      out.push_back(std::to_string(run.range.location) + "+" + std::to_string(run.range.length));
  return out;
}

}  // namespace

TEST_F(Browsers, AMissingOrEmptyFolderListsNothingAndCloseDismisses) {
  auto list = openList();
  ASSERT_TRUE(list) << "the log on: activeDevelopUI presents the list";
  EXPECT_EQ(list->title(), "System Log Files");
  EXPECT_EQ(list->navigationItem()->leftBarButtonItem()->title(), "Close");
  EXPECT_EQ(list->navigationItem()->rightBarButtonItem()->systemItem(), UIBarButtonSystemItemEdit);
  EXPECT_TRUE(list->fileNames().empty());
  EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 0);
  ASSERT_TRUE(list->navigationItem()->leftBarButtonItem()->tap());
  env.fastForwardBy(1);
  EXPECT_EQ(root->presentedViewController(), nullptr);

  // The first list was opened with no folder at all; this one finds a folder without files. Both
  // have to give zero rows rather than a failure.
  fs::create_directories(folder());
  list = openList();
  ASSERT_TRUE(list);
  EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 0);
}

TEST_F(Browsers, SelectingRowsOneAndThreeOfFiveDeletesJustTheirFiles) {
  for (const char* name : {"2026-01-10 09:00:00", "2026-01-12 10:00:00", "serverLog_0_20260115",
                           "serverLog_12_20260115", "2026-01-15 08:00:00"})
    put(name, name);
  auto list = openList();
  ASSERT_TRUE(list);
  // Rows are numbered by the folder's listing order, which need not be the order the files were
  // written in. The later expectations therefore index into this copy.
  const Names before = listing();
  ASSERT_EQ(before.size(), 5u);
  EXPECT_EQ(list->fileNames(), before) << "in the folder's listing order";
  EXPECT_EQ(rows(*list->tableView()), before);

  ASSERT_TRUE(list->navigationItem()->rightBarButtonItem()->tap());
  ASSERT_TRUE(sheet());
  EXPECT_EQ(sheet()->title(), "Edit");
  EXPECT_EQ(sheet()->buttonTitles(), (Names{"Delete All", "Select", "Cancel"}));
  choose("Select");
  auto table = list->tableView();
  ASSERT_TRUE(table->isEditing());
  auto bar = list->toolBar();
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->superview(), list->view());
  const CGRect b = list->view()->bounds();
  // The toolbar is 44 points high and sits on the bottom edge: in a view 568 points high it starts
  // at 524.
  EXPECT_EQ(bar->frame(), CGRectMake(0, b.size.height - 44, b.size.width, 44));
  ASSERT_GE(bar->items().size(), 3u);
  // "Delete" is a button set into the toolbar item, which is how its title can be red.
  auto deleteButton = std::dynamic_pointer_cast<UIButton>(bar->viewForItem(bar->items().front()));
  ASSERT_TRUE(deleteButton);
  EXPECT_EQ(deleteButton->currentTitle(), "Delete");
  EXPECT_TRUE(deleteButton->currentTitleColor()->isEqual(UIColor::redColor().get()));
  EXPECT_TRUE(bar->items()[1]->isFlexibleSpace());
  EXPECT_EQ(bar->items()[2]->title(), "Cancel");

  // Rows are marked by their insert controls; a second tap unmarks; a row tap opens nothing.
  EXPECT_TRUE(table->simulateTapEditingControlAtIndexPath(row(3)));
  EXPECT_TRUE(table->simulateTapEditingControlAtIndexPath(row(2)));
  EXPECT_TRUE(table->simulateTapEditingControlAtIndexPath(row(1)));
  EXPECT_TRUE(table->simulateTapEditingControlAtIndexPath(row(2)));
  EXPECT_FALSE(table->simulateTapRowAtIndexPath(row(0)));
  // The taps mark 3, 2 and 1, and the second tap on 2 takes it out again, leaving 3 and 1. The
  // marks keep the order of the taps and are not sorted.
  EXPECT_EQ(list->selected(), (std::vector<std::int64_t>{3, 1}));
  EXPECT_TRUE(table->cellForRowAtIndexPath(row(1))->isHighlighted());
  EXPECT_TRUE(table->cellForRowAtIndexPath(row(3))->isHighlighted());
  EXPECT_FALSE(table->cellForRowAtIndexPath(row(2))->isHighlighted());

  ASSERT_TRUE(tapItem(bar, "Delete"));
  env.runUntilIdle();
  // Rows 1 and 3 mean positions in the listing before the deletion, so 0, 2 and 4 stay. Removing
  // one row must not shift the meaning of the other mark.
  const Names kept = {before[0], before[2], before[4]};
  EXPECT_EQ(listing(), kept);
  EXPECT_EQ(list->fileNames(), kept);
  EXPECT_EQ(rows(*table), kept);
  EXPECT_TRUE(list->selected().empty());
  EXPECT_TRUE(table->isEditing()) << "the selection mode stays";
  // The kept files have moved up into the rows that were marked, so a highlight left behind would
  // point at a file nobody chose.
  for (const auto& cell : table->visibleCells()) EXPECT_FALSE(cell->isHighlighted());

  // A marked row stays marked when the table draws it again; "Cancel" leaves the mode.
  EXPECT_TRUE(table->simulateTapEditingControlAtIndexPath(row(0)));
  // Redrawing fills the cells again, so the highlight has to be derived from the list's own marks
  // and not merely remembered by a cell.
  table->reloadData();
  env.runUntilIdle();
  EXPECT_TRUE(table->cellForRowAtIndexPath(row(0))->isHighlighted());
  ASSERT_TRUE(tapItem(bar, "Cancel"));
  env.fastForwardBy(1);
  EXPECT_FALSE(table->isEditing());
  // "Cancel" hides the toolbar but does not promise to remove it. The next "Select" takes it off
  // the view and puts a new one in its place, as checked below.
  EXPECT_TRUE(bar->isHidden());
  EXPECT_FALSE(table->cellForRowAtIndexPath(row(0))->isHighlighted());
  EXPECT_EQ(listing(), kept) << "leaving the mode deletes nothing";

  // "Select" again: a new toolbar, nothing marked.
  ASSERT_TRUE(list->navigationItem()->rightBarButtonItem()->tap());
  choose("Select");
  EXPECT_NE(list->toolBar(), bar);
  EXPECT_EQ(bar->superview(), nullptr);
  EXPECT_TRUE(list->selected().empty());
}

TEST_F(Browsers, DeleteAllEmptiesTheFolderAndTheList) {
  put("a", "a");
  put("serverLog_3_20260115", "b");
  auto list = openList();
  ASSERT_TRUE(list);
  ASSERT_EQ(list->tableView()->numberOfRowsInSection(0), 2);
  ASSERT_TRUE(list->navigationItem()->rightBarButtonItem()->tap());
  // "Cancel" on the sheet neither deletes anything nor enters the selection mode.
  choose("Cancel");
  EXPECT_EQ(list->fileNames().size(), 2u);
  EXPECT_FALSE(list->tableView()->isEditing());

  ASSERT_TRUE(list->navigationItem()->rightBarButtonItem()->tap());
  choose("Delete All");
  // The folder itself stays; just its files go.
  EXPECT_TRUE(fs::is_directory(folder()));
  EXPECT_TRUE(fs::is_empty(folder()));
  EXPECT_TRUE(list->fileNames().empty());
  EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 0);
  EXPECT_FALSE(list->tableView()->isEditing());
}

TEST_F(Browsers, TheViewersDeleteGoesBackAfterHalfASecondAndTheListStillShowsTheName) {
  put("2026-01-15 08:00:00", "one line");
  put("other", "two");
  auto list = openList();
  ASSERT_TRUE(list);
  auto nav = list->navigationController();
  const Names before = list->fileNames();
  // The row is looked up by name because the listing order is not fixed. A missing name would give
  // 2, one past the last row, and the tap would fail.
  const auto index = std::find(before.begin(), before.end(), "2026-01-15 08:00:00") - before.begin();
  ASSERT_TRUE(list->tableView()->simulateTapRowAtIndexPath(row(index)));
  env.fastForwardBy(1);
  EXPECT_EQ(list->tableView()->indexPathForSelectedRow(), nullptr) << "the row is let go";
  auto viewer = std::dynamic_pointer_cast<ZJLogsBrowser>(nav->topViewController());
  ASSERT_TRUE(viewer);
  EXPECT_EQ(viewer->fileName(), "2026-01-15 08:00:00");
  EXPECT_EQ(viewer->title(), "2026-01-15 08:00:00");
  EXPECT_EQ(viewer->content(), "one line");

  ASSERT_TRUE(viewer->navigationItem()->rightBarButtonItem()->tap());
  EXPECT_EQ(sheet()->buttonTitles(), (Names{"Delete", "Search", "Cancel"}));
  choose("Delete");
  // The file is gone as soon as the button is handled; just the way back is delayed.
  EXPECT_FALSE(fs::exists(folder() + "/2026-01-15 08:00:00"));
  // 0.49 s falls just short of the delay. The further 0.01 s reaches half a second, where the pop
  // starts, and the transition time lets it finish.
  env.fastForwardBy(0.49);
  EXPECT_EQ(nav->topViewController(), viewer);
  env.fastForwardBy(0.01 + UIViewController::kTransitionDuration);
  EXPECT_EQ(nav->topViewController(), list);
  EXPECT_EQ(list->fileNames(), before);
  EXPECT_EQ(rows(*list->tableView()), before) << "redrawn, not read again";
}

TEST_F(Browsers, TheTextIsHalvedUntilTheFirstPieceIsNoTallerThanTwoScreens) {
  // The sizes are worked out from the measured screen and line heights, so the piece counts below
  // hold for other screens and font metrics too.
  const CGFloat screen = UIScreen::mainScreen()->bounds().size.height;
  const NSAttributedString::Attributes font = {{NSFontAttributeName, UIFont::systemFontOfSize(10)}};
  const CGFloat line = ZJLogsBrowser::heightOfPiece(NSAttributedString("line", font));
  ASSERT_GT(line, 0);
  // Joins the copies with line breaks and puts none at the end: 2 copies of "a" give "a\na". The
  // arithmetic of the odd line count below depends on this.
  auto lines = [](int count, const std::string& text) {
    std::string out;
    for (int i = 0; i < count; ++i) out += (i ? "\n" : "") + text;
    return out;
  };
  // Lines of five characters of two UTF-16 units and a line break (11 units), about two and a
  // half screens of them: an odd number of lines puts the first cut inside a character.
  const std::string five = "\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80";
  // Measured separately, since these characters may make a line of another height than plain
  // letters do.
  const CGFloat astralLine = ZJLogsBrowser::heightOfPiece(NSAttributedString(five, font));
  ASSERT_GT(astralLine, 0);
  // Setting the lowest bit makes the count odd, so 40 becomes 41. Then 41 lines have 41 * 11 - 1 =
  // 450 units, and half of that, 225, is 20 whole lines and 5 units: the middle of the third
  // character, whose units are 4 and 5.
  const std::string astral = lines(static_cast<int>(2.5 * screen / astralLine) | 1, five);
  // Each halving doubles the number of pieces. 4.5 screens become 2.25, still above two, and then
  // 1.125, which makes 4 pieces. About 2.5 screens become 1.25, which makes 2. One line already
  // fits and stays whole.
  struct Case {
    const char* name;
    std::string text;
    std::size_t pieces;
  } cases[] = {
      {"one line", "2026-01-15 08:00:00: \n--------------\nhello\n--------------\n\n", 1},
      {"four and a half screens", lines(static_cast<int>(4.5 * screen / line), "line of the log"), 4},
      {"characters outside the basic plane", astral, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    put(c.name, c.text);
    auto viewer = openViewer(c.name);
    ASSERT_TRUE(viewer->tableView());
    const auto& pieces = viewer->sepratedContents();
    // An assertion and not an expectation, because front() below needs at least one piece.
    ASSERT_EQ(pieces.size(), c.pieces);
    EXPECT_LE(ZJLogsBrowser::heightOfPiece(*pieces.front()), 2 * screen);
    std::string whole;
    for (const auto& p : pieces) whole += p->string();
    // Joining the pieces has to give back the file exactly. A character split between two pieces
    // could not be turned back into its UTF-8 bytes. Comparing inside EXPECT_TRUE keeps the long
    // text out of a failure message.
    EXPECT_TRUE(whole == c.text) << "no character is cut in two";
    EXPECT_EQ(viewer->tableView()->numberOfRowsInSection(0), static_cast<std::int64_t>(c.pieces));

    // Each row: the piece's height, its label 7.5 points in.
    auto cell = viewer->tableView()->cellForRowAtIndexPath(row(0));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->reuseIdentifier(), "cell0");
    auto label = std::dynamic_pointer_cast<UILabel>(cell->contentView()->viewWithTag(ZJLogsBrowser::kLabelTag));
    ASSERT_TRUE(label);
    const CGFloat height = ZJLogsBrowser::heightOfPiece(*pieces.front());
    // The width is the screen's less 7.5 points on each side: 305 on a screen 320 wide. The label
    // is as tall as its piece and fills the height of the row.
    EXPECT_EQ(label->frame(), CGRectMake(7.5, 0, UIScreen::mainScreen()->bounds().size.width - 15, height));
    EXPECT_DOUBLE_EQ(viewer->tableView()->rectForRowAtIndexPath(row(0)).size.height, height);
    EXPECT_EQ(label->attributedText()->string(), pieces.front()->string());
  }
  // The first cut of the astral text moved one unit on: after 5 + 1 units of line tall/2.
  const std::size_t units = platform::text::utf16Length(astral);
  put("again", astral);
  auto viewer = openViewer("again");
  ASSERT_EQ(viewer->sepratedContents().size(), 2u);
  // With 41 lines, 450 units halve to 225, inside a character, so the first piece takes one unit
  // more and ends at 226.
  EXPECT_EQ(viewer->sepratedContents()[0]->length(), units / 2 + 1);
}

TEST_F(Browsers, AFileThatCannotBeShownLeavesTheViewerEmpty) {
  put("empty", "");
  // The byte E9 is an accented letter in Latin-1, but in UTF-8 it opens a three-byte sequence that
  // is missing its other two bytes, so the file cannot be decoded.
  put("latin1", "caf\xE9");
  for (const char* name : {"empty", "latin1", "missing"}) {
    SCOPED_TRACE(name);
    // Counted before the viewer exists, so that observers registered by others do not matter.
    const std::size_t observers = NSNotificationCenter::defaultCenter()->observerCountForTesting();
    auto viewer = openViewer(name);
    EXPECT_EQ(viewer->title(), name);
    EXPECT_EQ(viewer->content(), std::nullopt);
    EXPECT_EQ(viewer->tableView(), nullptr);
    EXPECT_EQ(NSNotificationCenter::defaultCenter()->observerCountForTesting(), observers)
        << "without a table the keyboard is not followed";
  }
  // A shown file's viewer follows the keyboard, and stops when it goes.
  put("text", "text");
  const std::size_t observers = NSNotificationCenter::defaultCenter()->observerCountForTesting();
  auto viewer = openViewer("text");
  // A viewer with a table adds exactly two observers.
  EXPECT_EQ(NSNotificationCenter::defaultCenter()->observerCountForTesting(), observers + 2);
  // The window and the local pointer both own the viewer, so both have to let go before it can be
  // destroyed and its observers removed.
  window->setRootViewController(std::make_shared<UIViewController>());
  viewer.reset();
  env.fastForwardBy(1);
  EXPECT_EQ(NSNotificationCenter::defaultCenter()->observerCountForTesting(), observers);
}

TEST_F(Browsers, SearchHighlightsEveryOccurrenceWhateverItsCase) {
  const std::string text = "Error at start, then error again\nnothing else";
  put("log", text);
  auto viewer = openViewer("log");
  ASSERT_TRUE(viewer->tableView());
  ASSERT_TRUE(viewer->navigationItem()->rightBarButtonItem()->tap());
  choose("Search");
  auto bar = viewer->searchBar();
  ASSERT_TRUE(bar);

  // The cases share one viewer, so each search has to start again from the plain text: the empty
  // term must clear what "ERROR AGAIN" highlighted. The second "error" starts at 21, and with the
  // space and "again" the longer match has 11 units.
  struct Case {
    std::string term;
    Names ranges;
  } cases[] = {
      {"error", {"0+5", "21+5"}},
      {"ERROR AGAIN", {"21+11"}},
      {"", {}},
      {"absent", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.term);
    bar->setText(c.term);
    ASSERT_TRUE(tapItem(viewer->toolbar(), "Search"));
    // Holds for a term without matches as well: the viewer then shows a result copy with nothing
    // highlighted.
    EXPECT_TRUE(viewer->displaySearchResult());
    EXPECT_EQ(viewer->searchKey(), c.term);
    ASSERT_EQ(viewer->searchResultContents().size(), 1u);
    const auto& shown = *viewer->searchResultContents()[0];
    EXPECT_EQ(shown.string(), text);
    EXPECT_EQ(highlighted(shown), c.ranges);
    if (!c.ranges.empty()) {
      NSRange at;
      // Position 21 begins a match in both cases that have one, so one lookup serves for either
      // term.
      auto attrs = shown.attributesAtIndexEffectiveRange(21, &at);
      EXPECT_TRUE(attrs->objectForKey(NSBackgroundColorAttributeName)->isEqual(UIColor::grayColor().get()));
    }
    auto label = std::dynamic_pointer_cast<UILabel>(
        viewer->tableView()->cellForRowAtIndexPath(row(0))->contentView()->viewWithTag(ZJLogsBrowser::kLabelTag));
    ASSERT_TRUE(label);
    EXPECT_EQ(highlighted(*label->attributedText()), c.ranges) << "the row shows the highlighted copy";
  }
  ASSERT_FALSE(viewer->sepratedContents().empty());
  // A highlight written into the pieces themselves would show up in every later search.
  EXPECT_TRUE(highlighted(*viewer->sepratedContents()[0]).empty()) << "the pieces stay as read";
}

TEST_F(Browsers, TheSearchToolbarFollowsTheKeyboard) {
  put("log", "a line with a needle");
  auto viewer = openViewer("log");
  ASSERT_TRUE(viewer->navigationItem()->rightBarButtonItem()->tap());
  choose("Search");
  auto toolbar = viewer->toolbar();
  ASSERT_TRUE(toolbar);
  const CGRect b = viewer->view()->bounds();
  EXPECT_EQ(toolbar->frame(), CGRectMake(0, b.size.height - 44, b.size.width, 44));
  EXPECT_EQ(toolbar->superview(), viewer->view());
  auto bar = viewer->searchBar();
  // The field takes two thirds of the toolbar, which leaves room for the "Search" button beside
  // it.
  EXPECT_DOUBLE_EQ(bar->frame().size.width, b.size.width * 2 / 3);
  EXPECT_EQ(bar->searchBarStyle(), UISearchBarStyleMinimal);
  EXPECT_EQ(bar->returnKeyType(), UIReturnKeySearch);
  // The keyboard's search key stays usable with an empty field, so an empty term can be searched
  // from there too.
  EXPECT_FALSE(bar->enablesReturnKeyAutomatically());

  ASSERT_TRUE(bar->simulateTyping("NEEDLE"));
  env.fastForwardBy(ZJLogsBrowser::kToolbarAnimationDuration);
  // Typing starts editing, which brings the keyboard up. The toolbar keeps its height and rests on
  // the keyboard, so its top lies the keyboard's height plus 44 above the bottom edge.
  EXPECT_DOUBLE_EQ(toolbar->frame().origin.y, b.size.height - UIKeyboard::kHeight - 44);

  // The keyboard's search key ends editing, then searches; the toolbar goes back down.
  ASSERT_TRUE(bar->simulateSearchButton());
  env.fastForwardBy(ZJLogsBrowser::kToolbarAnimationDuration);
  EXPECT_DOUBLE_EQ(toolbar->frame().origin.y, b.size.height - 44);
  EXPECT_FALSE(bar->isEditing());
  EXPECT_EQ(viewer->searchKey(), "NEEDLE");
  ASSERT_FALSE(viewer->searchResultContents().empty());
  // "needle" starts after the 14 units of "a line with a " and is 6 long; the typed capitals do
  // not matter.
  EXPECT_EQ(highlighted(*viewer->searchResultContents()[0]), Names{"14+6"});

  // A second "Search" keeps the toolbar.
  ASSERT_TRUE(viewer->navigationItem()->rightBarButtonItem()->tap());
  choose("Search");
  // The same toolbar and field are used again, so a second one is not stacked over the first.
  EXPECT_EQ(viewer->toolbar(), toolbar);
  EXPECT_EQ(viewer->searchBar(), bar);
}
