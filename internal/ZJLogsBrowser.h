#pragma once
// The log viewer: one file of the log folder, read through ZJSystemLogger, shown as a column of
// text pieces, one table row each; a search term is highlighted in every piece.
//
// The text is cut in halves, every piece at once, until the first piece is no taller than two
// screens (only the first is measured); a cut goes by UTF-16 units, moved one unit on where it
// would fall inside a character of two units. A file that is missing, empty or not UTF-8 shows no
// table. "Edit" offers "Delete" (the file removed, the viewer popped half a second later) and
// "Search", which puts a toolbar with a search bar at the bottom for the rest of the viewer's
// life; the toolbar follows the keyboard up and down.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/NSNotificationCenter.h"
#include "platform/ui/UIKit.h"

class ZJLogsBrowser : public UIViewController,
                      public UITableViewDataSource,
                      public UITableViewDelegate,
                      public UIActionSheetDelegate,
                      public UISearchBarDelegate {
  VELNORIA_OBJECT(ZJLogsBrowser, UIViewController)
 public:
  static constexpr CGFloat kToolbarHeight = 44;
  // The text column's inset on each side.
  static constexpr CGFloat kTextInset = 7.5;
  static constexpr std::int64_t kLabelTag = 1001;
  // How long after "Delete" the viewer goes back, and how the toolbar follows the keyboard.
  static constexpr double kPopDelay = 0.5;
  static constexpr double kToolbarAnimationDuration = 0.2;

  ZJLogsBrowser();
  ~ZJLogsBrowser() override;

  void viewDidLoad() override;

  // "Edit": the action sheet.
  void edit();
  // The toolbar's "Search", and the keyboard's search key: highlights the search bar's text in
  // every piece.
  void searchButtonClicked();
  // The keyboard notifications: the toolbar rides on the keyboard, and back to the bottom.
  void keyboardWillShow(const std::shared_ptr<NSNotification>& notification);
  void resetToolbarPosition();

  // ---- UITableViewDataSource, UITableViewDelegate
  std::int64_t tableViewNumberOfRowsInSection(UITableView& tableView, std::int64_t section) override;
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                                 const std::shared_ptr<NSIndexPath>& ip) override;
  CGFloat tableViewHeightForRowAtIndexPath(UITableView& tableView, const std::shared_ptr<NSIndexPath>& ip) override;

  // ---- UIActionSheetDelegate
  void actionSheetClickedButtonAtIndex(UIActionSheet& sheet, std::int64_t index) override;

  // ---- UISearchBarDelegate: the search key ends editing, then searches.
  void searchBarSearchButtonClicked(UISearchBar& searchBar) override;

  // ---- fields
  const std::string& fileName() const { return fileName_; }
  void setFileName(std::string name) { fileName_ = std::move(name); }
  // The whole text; nullopt when the file could not be read.
  const std::optional<std::string>& content() const { return content_; }
  const std::vector<std::shared_ptr<NSAttributedString>>& sepratedContents() const { return sepratedContents_; }
  const std::vector<std::shared_ptr<NSAttributedString>>& searchResultContents() const { return searchResultContents_; }
  bool displaySearchResult() const { return displaySearchResult_; }
  const std::string& searchKey() const { return searchKey_; }
  const NSAttributedString::Attributes& normalAttribute() const { return normalAttribute_; }
  const NSAttributedString::Attributes& searchAttribute() const { return searchAttribute_; }
  // Null until the file's text is shown.
  const std::shared_ptr<UITableView>& tableView() const { return tableView_; }
  // Null until the first "Search".
  const std::shared_ptr<UIToolbar>& toolbar() const { return toolbar_; }
  const std::shared_ptr<UISearchBar>& searchBar() const { return searchBar_; }

  // The height of a piece laid out in the text column (the screen's width less 15 points).
  static CGFloat heightOfPiece(const NSAttributedString& piece);

  static void registerMethods(platform::MethodTable<ZJLogsBrowser>& t) {
    t.method("edit", &ZJLogsBrowser::edit);
    t.method("searchButtonClicked", &ZJLogsBrowser::searchButtonClicked);
    t.method("keyboardWillShow:", &ZJLogsBrowser::keyboardWillShow);
    t.method("resetToolbarPosition", &ZJLogsBrowser::resetToolbarPosition);
  }

 private:
  void separateContent();
  void showSearchToolbar();
  void moveToolbar(CGFloat keyboardHeight);

  std::string fileName_;
  std::optional<std::string> content_;
  std::vector<std::shared_ptr<NSAttributedString>> sepratedContents_;
  std::vector<std::shared_ptr<NSAttributedString>> searchResultContents_;
  bool displaySearchResult_ = false;
  std::string searchKey_;
  NSAttributedString::Attributes normalAttribute_;
  NSAttributedString::Attributes searchAttribute_;
  std::shared_ptr<UITableView> tableView_;
  std::shared_ptr<UIToolbar> toolbar_;
  std::shared_ptr<UISearchBar> searchBar_;
  bool observesKeyboard_ = false;
};
