// The table view's editing mode, the search bar, and toolbar items with a tint of their own.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/core/NSNotificationCenter.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/ui/UIKit.h"

using platform::testkit::TestEnvironment;
using Lines = std::vector<std::string>;

namespace {
// Four rows; row 1 takes no part in editing, row 3 asks for no control; the others show the
// style set here (none: the delegate does not answer, so the platform's delete).
class EditableList : public NSObject, public UITableViewDataSource, public UITableViewDelegate {
  VELNORIA_OBJECT(EditableList, NSObject)
 public:
  Lines log;
  bool answersStyle = true;

  std::int64_t tableViewNumberOfRowsInSection(UITableView&, std::int64_t) override { return 4; }
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView&,
                                                                 const std::shared_ptr<NSIndexPath>& ip) override {
    auto cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, "row");
    cell->textLabel()->setText("row " + std::to_string(ip->row()));
    return cell;
  }
  bool tableViewCanEditRowAtIndexPath(UITableView&, const std::shared_ptr<NSIndexPath>& ip) override {
    return ip->row() != 1;
  }
  UITableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(UITableView& t,
                                                                    const std::shared_ptr<NSIndexPath>& ip) override {
    // Calls the interface's own version explicitly, which gives the style used when a delegate has
    // no answer; the last part of the editing test expects delete from it.
    if (!answersStyle) return UITableViewDelegate::tableViewEditingStyleForRowAtIndexPath(t, ip);
    return ip->row() == 3 ? UITableViewCellEditingStyleNone : UITableViewCellEditingStyleInsert;
  }
  void tableViewCommitEditingStyleForRowAtIndexPath(UITableView&, UITableViewCellEditingStyle style,
                                                    const std::shared_ptr<NSIndexPath>& ip) override {
    // Only writes the commit down. The row count stays at four, so the same rows can be tapped
    // again.
    log.push_back((style == UITableViewCellEditingStyleInsert ? "insert " : "delete ") + ip->description());
  }
  void tableViewDidSelectRowAtIndexPath(UITableView&, const std::shared_ptr<NSIndexPath>& ip) override {
    log.push_back("select " + ip->description());
  }
};

std::shared_ptr<NSIndexPath> row(std::int64_t r) { return NSIndexPath::indexPathForRowInSection(r, 0); }
}  // namespace

TEST(TableEditing, ControlsByStyleTheirTapsCommitAndRowsWaitUntilTheModeEnds) {
  TestEnvironment env;
  auto list = std::make_shared<EditableList>();
  auto table = std::make_shared<UITableView>(CGRectMake(0, 0, 320, 400));
  table->setDataSource(list);
  table->setDelegate(list);
  table->layoutIfNeeded();
  EXPECT_FALSE(table->simulateTapEditingControlAtIndexPath(row(0))) << "not editing";

  table->setEditingAnimated(true, true);
  ASSERT_TRUE(table->isEditing());
  // Looks the cell up afresh at each call, since a reload may put another cell in the row's place.
  auto cell = [&](std::int64_t r) { return table->cellForRowAtIndexPath(row(r)); };
  struct Case {
    std::int64_t row;
    bool control;
  } cases[] = {{0, true}, {1, false}, {2, true}, {3, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    auto cl = cell(c.row);
    ASSERT_TRUE(cl);
    // The indent is applied by layout, so the content view's frame is read only after this.
    cl->layoutIfNeeded();
    EXPECT_EQ(cl->editingControl() != nullptr, c.control);
    EXPECT_DOUBLE_EQ(cl->contentView()->frame().origin.x, c.control ? UITableViewCell::kEditingIndent : 0);
    // The tap succeeds just where a control is shown, so rows 0 and 2 reach the commit method and
    // rows 1 and 3 leave no line in the log.
    EXPECT_EQ(table->simulateTapEditingControlAtIndexPath(row(c.row)), c.control);
  }
  EXPECT_EQ(list->log, (Lines{"insert {0, 0}", "insert {0, 2}"}));
  EXPECT_NE(cell(0)->description().find("editing (insert)"), std::string::npos) << cell(0)->description();

  // Rows cannot be selected meanwhile, unless the table allows it.
  list->log.clear();
  EXPECT_FALSE(table->simulateTapRowAtIndexPath(row(2)));
  table->setAllowsSelectionDuringEditing(true);
  EXPECT_TRUE(table->simulateTapRowAtIndexPath(row(2)));
  table->setAllowsSelectionDuringEditing(false);

  // Cells made by a reload in editing mode show their controls too; a finger reaches a control.
  table->reloadData();
  // Taps the control itself rather than going through the table, to show that it is wired to the
  // same commit.
  auto control = std::dynamic_pointer_cast<UIControl>(cell(2)->editingControl());
  ASSERT_TRUE(control);
  EXPECT_TRUE(control->simulateTap());
  // The select line comes from the permitted tap on row 2; the refused one before it left nothing.
  EXPECT_EQ(list->log, (Lines{"select {0, 2}", "insert {0, 2}"}));

  // Without the delegate's answer every editable row shows the delete control.
  list->answersStyle = false;
  // Leaving the mode and entering it again makes the cells take up the new style answer.
  table->setEditing(false);
  EXPECT_EQ(cell(0)->editingControl(), nullptr);
  cell(0)->layoutIfNeeded();
  EXPECT_DOUBLE_EQ(cell(0)->contentView()->frame().origin.x, 0);
  table->setEditing(true);
  // Row 3 had no control while the delegate answered none; now the default gives it delete. Row 1
  // still has none, as whether a row can be edited is asked apart from its style.
  EXPECT_EQ(cell(3)->editingStyle(), UITableViewCellEditingStyleDelete);
  EXPECT_EQ(cell(1)->editingControl(), nullptr);
  list->log.clear();
  EXPECT_TRUE(table->simulateTapEditingControlAtIndexPath(row(3)));
  EXPECT_EQ(list->log, Lines{"delete {0, 3}"});

  table->setEditingAnimated(false, true);
  // Selection during editing was switched off again above, so this tap works because the mode has
  // ended.
  EXPECT_TRUE(table->simulateTapRowAtIndexPath(row(1)));
}

TEST(TableEditing, ACellsHighlightIsItsOwnState) {
  TestEnvironment env;
  auto cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, "c");
  // The background is a subview of the cell just while it is shown, so its presence tells that
  // highlighting draws the cell as selected although isSelected stays false.
  cell->setSelectedBackgroundView(std::make_shared<UIView>());
  cell->setHighlighted(true);
  EXPECT_TRUE(cell->isHighlighted());
  EXPECT_FALSE(cell->isSelected());
  EXPECT_TRUE(cell->isDirectSubview(cell->selectedBackgroundView())) << "shown like a selection";
  EXPECT_NE(cell->description().find("; highlighted"), std::string::npos);
  cell->setHighlighted(false);
  EXPECT_FALSE(cell->isDirectSubview(cell->selectedBackgroundView()));
}

namespace {
// Records what the bar tells its delegate, in places with the bar's text at that moment, and can
// refuse the start of editing through mayBegin.
class SearchScreen : public NSObject, public UISearchBarDelegate {
  VELNORIA_OBJECT(SearchScreen, NSObject)
 public:
  Lines log;
  bool mayBegin = true;
  bool searchBarShouldBeginEditing(UISearchBar&) override {
    log.push_back("should begin");
    return mayBegin;
  }
  void searchBarTextDidBeginEditing(UISearchBar&) override { log.push_back("begin"); }
  void searchBarTextDidEndEditing(UISearchBar& bar) override { log.push_back("end '" + bar.text() + "'"); }
  void searchBarTextDidChange(UISearchBar&, const std::string& text) override { log.push_back("text '" + text + "'"); }
  void searchBarSearchButtonClicked(UISearchBar& bar) override {
    log.push_back("search '" + bar.text() + "'");
    // Dropping the focus here makes "end" follow "search" in the log and hides the keyboard.
    bar.resignFirstResponder();
  }
};
}  // namespace

TEST(SearchBars, TypingSearchingAndTheKeyboard) {
  TestEnvironment env;
  Lines keyboard;
  auto center = NSNotificationCenter::defaultCenter();
  auto shown = center->addObserverForNameObjectQueueUsingBlock(UIKeyboardWillShowNotification, nullptr, nullptr,
                                                               [&](auto&) { keyboard.push_back("show"); });
  auto hidden = center->addObserverForNameObjectQueueUsingBlock(UIKeyboardWillHideNotification, nullptr, nullptr,
                                                                [&](auto&) { keyboard.push_back("hide"); });
  auto screen = std::make_shared<SearchScreen>();
  auto bar = std::make_shared<UISearchBar>(CGRectMake(0, 0, 200, 44));
  bar->setDelegate(screen);
  EXPECT_EQ(bar->returnKeyType(), UIReturnKeySearch);
  EXPECT_TRUE(bar->enablesReturnKeyAutomatically());

  // A refusal stops what would come after it: no text, no keyboard and no "begin", just the one
  // "should begin" line that opens the log compared below.
  screen->mayBegin = false;
  EXPECT_FALSE(bar->simulateTyping("x"));
  EXPECT_EQ(bar->text(), "");
  EXPECT_TRUE(keyboard.empty());
  screen->mayBegin = true;

  // The search key is off while the text is empty, unless the bar keeps it on.
  ASSERT_TRUE(bar->becomeFirstResponder());
  EXPECT_TRUE(bar->isEditing());
  EXPECT_FALSE(bar->simulateSearchButton());
  bar->setEnablesReturnKeyAutomatically(false);
  // With the key kept on, an empty search goes through; the delegate's resign then ends the
  // editing.
  EXPECT_TRUE(bar->simulateSearchButton());
  EXPECT_FALSE(bar->isEditing());

  // The bar is not editing now, so typing asks the delegate and begins again. Deleting the b is
  // reported as a text change, just as typing it was.
  EXPECT_TRUE(bar->simulateTyping("ab"));
  EXPECT_TRUE(bar->simulateDeleteBackward());
  EXPECT_TRUE(bar->simulateSearchButton());
  // Three "should begin" lines stand against two "begin" lines: the first was refused, the second
  // came from becomeFirstResponder, the third from typing.
  EXPECT_EQ(screen->log, (Lines{"should begin", "should begin", "begin", "search ''", "end ''", "should begin", "begin",
                                "text 'a'", "text 'ab'", "text 'a'", "search 'a'", "end 'a'"}));
  EXPECT_EQ(keyboard, (Lines{"show", "hide", "show", "hide"}));
  EXPECT_FALSE(bar->simulateSearchButton()) << "not editing";

  bar->setText("set by code");
  // Guards back(), which has no defined result on an empty vector.
  ASSERT_FALSE(screen->log.empty());
  EXPECT_EQ(screen->log.back(), "end 'a'") << "code's changes are not told";
  bar->setSearchBarStyle(UISearchBarStyleMinimal);
  EXPECT_NE(bar->description().find("text = 'set by code'; minimal"), std::string::npos) << bar->description();
  // The blocks refer to the local keyboard lines, so they are taken off the shared centre before
  // those go.
  center->removeObserver(shown.get());
  center->removeObserver(hidden.get());
}

TEST(Toolbars, AnItemsOwnTintColoursItsButton) {
  TestEnvironment env;
  auto toolbar = std::make_shared<UIToolbar>(CGRectMake(0, 0, 320, 44));
  toolbar->setTintColor(UIColor::darkGrayColor());
  auto red = UIBarButtonItem::initWithTitleStyleTargetAction("Delete", UIBarButtonItemStylePlain, nullptr, "");
  // Only this item gets a tint; the other has to take the toolbar's dark grey.
  red->setTintColor(UIColor::redColor());
  auto plain = UIBarButtonItem::initWithTitleStyleTargetAction("Cancel", UIBarButtonItemStylePlain, nullptr, "");
  toolbar->setItems({red, plain});
  // Finds the button the toolbar made for an item and gives null when there is none, so the
  // assertion below must pass before the colours are used.
  auto title = [&](const std::shared_ptr<UIBarButtonItem>& item) -> std::shared_ptr<UIColor> {
    auto button = std::dynamic_pointer_cast<UIButton>(toolbar->viewForItem(item));
    return button ? button->currentTitleColor() : nullptr;
  };
  ASSERT_TRUE(title(red) && title(plain));
  EXPECT_TRUE(title(red)->isEqual(UIColor::redColor().get()));
  EXPECT_TRUE(title(plain)->isEqual(UIColor::darkGrayColor().get())) << "the bar's tint";
}
