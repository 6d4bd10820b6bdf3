/*
 * Keeps a list of log file names and shows it in a table, with row numbers as the link between the
 * table, the names and the marks. The marks are plain positions in the name list, so whatever
 * removes names must also drop or renumber them. The table's own editing flag is the one record of
 * whether the selection mode is on; the edit action, the toolbar and the cell highlighting all
 * follow it. Files are touched only through the system logger, and the name list is then brought
 * into line with the folder.
 */
#include "internal/ZJLogFilesBrowser.h"

#include <algorithm>
#include <functional>

#include "platform/core/Dispatch.h"
#include "internal/ZJLogsBrowser.h"
#include "service/log/ZJSystemLogger.h"

namespace {
constexpr const char* kCellIdentifier = "normalCell";
// This title and the next are also what the action sheet handler compares against, so button and
// branch change together.
constexpr const char* kDeleteAll = "Delete All";
constexpr const char* kSelect = "Select";
}  // namespace

void ZJLogFilesBrowser::registerWithSystemLogger() {
  // The factory makes a fresh list on each call, so names and marks are not carried over from an
  // earlier showing.
  ZJSystemLogger::setLogFilesBrowserFactory([] { return std::make_shared<ZJLogFilesBrowser>(); });
}

void ZJLogFilesBrowser::viewDidLoad() {
  UIViewController::viewDidLoad();
  auto me = self();
  setTitle("System Log Files");
  if (auto nav = navigationController()) {
    auto bar = nav->navigationBar();
    bar->setTitleTextAttributes({{NSFontAttributeName, UIFont::systemFontOfSize(18)},
                                 {NSForegroundColorAttributeName, UIColor::darkGrayColor()}});
    bar->setTintColor(UIColor::darkGrayColor());
  }
  navigationItem()->setLeftBarButtonItem(
      UIBarButtonItem::initWithTitleStyleTargetAction("Close", UIBarButtonItemStylePlain, me, "close"));
  navigationItem()->setRightBarButtonItem(
      UIBarButtonItem::initWithBarButtonSystemItemTargetAction(UIBarButtonSystemItemEdit, me, "edit"));

  tableView_ = std::make_shared<UITableView>(view()->bounds(), UITableViewStylePlain);
  tableView_->setBackgroundColor(UIColor::whiteColor());
  tableView_->setRowHeight(kRowHeight);
  auto shared = std::static_pointer_cast<ZJLogFilesBrowser>(me);
  tableView_->setDataSource(shared);
  tableView_->setDelegate(shared);
  view()->addSubview(tableView_);

  // The folder is read on the next turn, once the screen stands.
  std::weak_ptr<ZJLogFilesBrowser> weak = shared;
  // The weak pointer lets the list be released before the block runs, in which case nothing is
  // read. Until then the table has no rows.
  platform::DispatchQueue::main().async([weak] {
    if (auto list = weak.lock()) {
      list->readFileNames();
      list->tableView_->reloadData();
    }
  });
}

void ZJLogFilesBrowser::viewWillAppear(bool animated) {
  UIViewController::viewWillAppear(animated);
  // The table is null until viewDidLoad has made it.
  if (tableView_) tableView_->reloadData();
}

// Clearing first means that a null result from the logger leaves an empty list, not the former
// names.
void ZJLogFilesBrowser::readFileNames() {
  fileNames_.clear();
  if (auto files = ZJSystemLogger::allLogFiles())
    for (const auto& name : *files) fileNames_.push_back(platform::stringValue(name));
}

void ZJLogFilesBrowser::close() { dismissViewControllerAnimatedCompletion(true, nullptr); }

void ZJLogFilesBrowser::edit() {
  if (tableView_ && tableView_->isEditing()) {
    // Leaving the mode keeps the marks in selected_; they are cleared on the next "Select". The
    // toolbar is only hidden here, and is replaced then too.
    tableView_->setEditingAnimated(false, true);
    if (toolBar_) toolBar_->setHidden(true);
    // Cells outside the selection mode show unhighlighted.
    tableView_->reloadData();
    return;
  }
  // "Delete All" is passed as the destructive button and "Select" as an ordinary one.
  auto sheet = std::make_shared<UIActionSheet>("Edit", selfAs<ZJLogFilesBrowser>(), "Cancel",
                                               kDeleteAll, std::vector<std::string>{kSelect});
  sheet->showInView(view());
}

void ZJLogFilesBrowser::actionSheetClickedButtonAtIndex(UIActionSheet& sheet, std::int64_t index) {
  const std::string title = sheet.buttonTitleAtIndex(index);
  if (index == sheet.cancelButtonIndex()) return;
  // The choice is recognised by title, so it does not depend on the order in which the sheet
  // numbers its buttons.
  if (title == kDeleteAll) {
    ZJSystemLogger::removeAllLogFiles();
    // Reading the folder again, where clearing the names would be simpler, keeps a file listed if
    // it could not be removed.
    readFileNames();
    if (tableView_) tableView_->reloadData();
  } else if (title == kSelect) {
    // Marks left from an earlier selection may stand for rows that now hold other files.
    selected_.clear();
    if (tableView_) tableView_->setEditingAnimated(true, true);
    // The former toolbar may still be in the view, hidden by edit(); without this, each "Select"
    // would leave one more behind.
    if (toolBar_) toolBar_->removeFromSuperview();
    toolBar_ = makeToolBar();
    view()->addSubview(toolBar_);
  }
}

std::shared_ptr<UIToolbar> ZJLogFilesBrowser::toolBar() {
  if (!toolBar_) toolBar_ = makeToolBar();
  return toolBar_;
}

std::shared_ptr<UIToolbar> ZJLogFilesBrowser::makeToolBar() {
  auto me = self();
  const CGRect b = view()->bounds();
  // The bar sits on the bottom edge of the current bounds: with a view 568 high, its top is 568 -
  // 44 = 524.
  auto bar = std::make_shared<UIToolbar>(CGRectMake(0, b.size.height - kToolbarHeight, b.size.width, kToolbarHeight));
  auto remove = UIBarButtonItem::initWithTitleStyleTargetAction("Delete", UIBarButtonItemStylePlain, me, "deleteSelected");
  remove->setTintColor(UIColor::redColor());
  auto space = UIBarButtonItem::initWithBarButtonSystemItemTargetAction(UIBarButtonSystemItemFlexibleSpace, nullptr, "");
  // "Cancel" can share the edit action because the bar shows while the table is editing, and
  // edit() then takes its leaving branch.
  auto cancel = UIBarButtonItem::initWithTitleStyleTargetAction("Cancel", UIBarButtonItemStylePlain, me, "edit");
  bar->setItems({remove, space, cancel});
  return bar;
}

// Works in two passes: the files go first, while the row numbers still fit fileNames_, then the
// names. With names a, b, c, d and marks 1 and 3, files b and d are removed, then index 3 and
// index 1 are erased, leaving a and c. Going upwards, erasing 1 first would move d to index 2 and
// the check would skip 3.
void ZJLogFilesBrowser::deleteSelected() {
  std::vector<std::int64_t> rows = selected_;
  for (std::int64_t row : rows)
    if (row >= 0 && row < static_cast<std::int64_t>(fileNames_.size()))
      ZJSystemLogger::removeLogFileNamed(fileNames_[static_cast<std::size_t>(row)]);
  // Each entry goes by the position it had before any removal: the highest first.
  std::sort(rows.begin(), rows.end(), std::greater<>());
  // std::unique drops only neighbouring duplicates, so it relies on the sort. A repeated row would
  // otherwise erase the name that moved into its place.
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  for (std::int64_t row : rows)
    if (row >= 0 && row < static_cast<std::int64_t>(fileNames_.size())) fileNames_.erase(fileNames_.begin() + row);
  // The remaining rows have moved up, so old marks would point at other files.
  selected_.clear();
  if (tableView_) tableView_->reloadData();
}

// ---- table

std::int64_t ZJLogFilesBrowser::tableViewNumberOfRowsInSection(UITableView&, std::int64_t) {
  return static_cast<std::int64_t>(fileNames_.size());
}

std::shared_ptr<UITableViewCell> ZJLogFilesBrowser::tableViewCellForRowAtIndexPath(
    UITableView& tableView, const std::shared_ptr<NSIndexPath>& ip) {
  auto cell = tableView.dequeueReusableCellWithIdentifier(kCellIdentifier);
  if (!cell) cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, kCellIdentifier);
  const auto row = ip->row();
  if (row >= 0 && row < static_cast<std::int64_t>(fileNames_.size()))
    cell->textLabel()->setText(fileNames_[static_cast<std::size_t>(row)]);
  // A marked row shows highlighted while selecting, every row unhighlighted otherwise; set once
  // the table has taken the cell.
  std::weak_ptr<UITableViewCell> weakCell = cell;
  std::weak_ptr<ZJLogFilesBrowser> weakList = weakSelfAs<ZJLogFilesBrowser>();
  // The block looks up the marks and the editing flag when it runs, not when it is queued, so a
  // change made in between counts.
  platform::DispatchQueue::main().async([weakCell, weakList, row] {
    auto c = weakCell.lock();
    auto list = weakList.lock();
    if (!c || !list || !list->tableView_) return;
    const bool marked = std::find(list->selected_.begin(), list->selected_.end(), row) != list->selected_.end();
    c->setHighlighted(list->tableView_->isEditing() && marked);
  });
  return cell;
}

void ZJLogFilesBrowser::tableViewDidSelectRowAtIndexPath(UITableView& tableView, const std::shared_ptr<NSIndexPath>& ip) {
  tableView.deselectRowAtIndexPathAnimated(ip, true);
  const auto row = ip->row();
  if (row < 0 || row >= static_cast<std::int64_t>(fileNames_.size())) return;
  auto viewer = std::make_shared<ZJLogsBrowser>();
  // The name must be set before the push, since the viewer reads its file when its view loads.
  viewer->setFileName(fileNames_[static_cast<std::size_t>(row)]);
  if (auto nav = navigationController()) nav->pushViewControllerAnimated(viewer, true);
}

UITableViewCellEditingStyle ZJLogFilesBrowser::tableViewEditingStyleForRowAtIndexPath(UITableView&,
                                                                                     const std::shared_ptr<NSIndexPath>&) {
  // The insert style serves only as a tappable control; the commit method below marks the row and
  // inserts nothing.
  return UITableViewCellEditingStyleInsert;
}

void ZJLogFilesBrowser::tableViewCommitEditingStyleForRowAtIndexPath(UITableView& tableView,
                                                                     UITableViewCellEditingStyle style,
                                                                     const std::shared_ptr<NSIndexPath>& ip) {
  if (style != UITableViewCellEditingStyleInsert) return;
  auto cell = tableView.cellForRowAtIndexPath(ip);
  if (!cell) return;
  // The cell's highlight is taken as the present mark and flipped. A row with no cell on screen
  // was turned away above, as there is no state to read.
  const bool marked = !cell->isHighlighted();
  cell->setHighlighted(marked);
  const auto row = ip->row();
  // Erasing before adding keeps a row in the list at most once. With marks 2 and 5, a tap on row 2
  // leaves 5; another tap gives 5, 2.
  std::erase(selected_, row);
  if (marked) selected_.push_back(row);
}
