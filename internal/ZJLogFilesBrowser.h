#pragma once
// The log-file list: a developer screen that lists every file of the log folder (the local debug
// log's and the server-controlled log's), opens one in the log viewer (ZJLogsBrowser) and deletes
// files, all through ZJSystemLogger.
//
// "Edit" offers "Delete All" (the folder emptied, the list read again) and "Select": a selection
// mode in which every row shows an insert control that marks or unmarks the row (shown
// highlighted), and a bottom toolbar whose "Delete" removes the marked rows' files and whose
// "Cancel" (like "Edit" again) leaves the mode. The list is read from the folder once, on load;
// appearing again only redraws it, so a file deleted in the viewer stays listed until the list
// is opened anew.
//
// ZJSystemLogger::activeDevelopUI presents this list once it is registered:
//   ZJLogFilesBrowser::registerWithSystemLogger();
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/UIKit.h"

class ZJLogFilesBrowser : public UIViewController,
                          public UITableViewDataSource,
                          public UITableViewDelegate,
                          public UIActionSheetDelegate {
  VELNORIA_OBJECT(ZJLogFilesBrowser, UIViewController)
 public:
  static constexpr CGFloat kRowHeight = 44;
  static constexpr CGFloat kToolbarHeight = 44;

  ZJLogFilesBrowser() = default;

  // Makes this list the one ZJSystemLogger::activeDevelopUI shows (again after a reset of the
  // shared objects: the registration is one of them).
  static void registerWithSystemLogger();

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  // "Close": dismisses the presented list, animated.
  void close();
  // "Edit" and the toolbar's "Cancel": leaves the selection mode when in it, else shows the
  // action sheet.
  void edit();
  // The toolbar's "Delete": deletes the marked rows' files and drops them from the list; the
  // selection mode stays.
  void deleteSelected();

  // ---- UITableViewDataSource, UITableViewDelegate
  std::int64_t tableViewNumberOfRowsInSection(UITableView& tableView, std::int64_t section) override;
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                                 const std::shared_ptr<NSIndexPath>& ip) override;
  void tableViewDidSelectRowAtIndexPath(UITableView& tableView, const std::shared_ptr<NSIndexPath>& ip) override;
  UITableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(UITableView& tableView,
                                                                    const std::shared_ptr<NSIndexPath>& ip) override;
  // A row's insert control: marks or unmarks the row.
  void tableViewCommitEditingStyleForRowAtIndexPath(UITableView& tableView, UITableViewCellEditingStyle style,
                                                    const std::shared_ptr<NSIndexPath>& ip) override;

  // ---- UIActionSheetDelegate
  void actionSheetClickedButtonAtIndex(UIActionSheet& sheet, std::int64_t index) override;

  // ---- fields
  const std::shared_ptr<UITableView>& tableView() const { return tableView_; }
  // The bottom bar of the selection mode, made on first use.
  std::shared_ptr<UIToolbar> toolBar();
  const std::vector<std::string>& fileNames() const { return fileNames_; }
  // The marked rows, in the order they were marked.
  const std::vector<std::int64_t>& selected() const { return selected_; }

  static void registerMethods(platform::MethodTable<ZJLogFilesBrowser>& t) {
    t.method("close", &ZJLogFilesBrowser::close);
    t.method("edit", &ZJLogFilesBrowser::edit);
    t.method("deleteSelected", &ZJLogFilesBrowser::deleteSelected);
  }

 private:
  void readFileNames();
  std::shared_ptr<UIToolbar> makeToolBar();

  std::shared_ptr<UITableView> tableView_;
  std::shared_ptr<UIToolbar> toolBar_;
  std::vector<std::string> fileNames_;
  std::vector<std::int64_t> selected_;
};
