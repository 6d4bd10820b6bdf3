#pragma once
// The base of screens that are one table of rows, each row identified by an integer cell type
// the subclass chooses rather than by its position. A subclass lays out its rows (sections, and
// cell types within them), supplies the cells of its types (calling the base first: the base
// answers the zero cell of a hidden row, else nothing) and reacts to taps by type
// (onDidSelectedOfCellCellType). A row can be hidden by its type without being removed: it then
// shows an invisible zero cell of height 0, and a section whose one row is hidden loses its
// header as well.
//
// The view comes from the nib "ZJTableBaseViewController" of the library's resource bundle,
// which connects `tableView` and makes the controller the table's data source and delegate.
// Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "interface/ZJTableViewDataIndexHelper.h"
#include "platform/ui/UIKit.h"

class ZJTableBaseViewController : public UIViewController, public UITableViewDataSource, public UITableViewDelegate {
  VELNORIA_OBJECT(ZJTableBaseViewController, UIViewController)
 public:
  static constexpr const char* kZeroCellIdentifier = "SettingTableBaseController_zeroCell";

  // init: the view from the library's nib "ZJTableBaseViewController".
  ZJTableBaseViewController();
  // initWithNibName:bundle:.
  ZJTableBaseViewController(std::string nibName, std::shared_ptr<NSBundle> bundle);
  // initWithCoder:, for a controller that a nib or storyboard decodes: the platform's initialiser
  // (no nib name of its own), then the same set-up.
  static std::shared_ptr<ZJTableBaseViewController> initWithCoder(const Id& coder);

  // ---- fields
  const std::shared_ptr<ZJTableViewDataIndexHelper>& dih() const { return dih_; }
  // The hidden cell types, each once.
  const std::vector<std::int64_t>& arHiddenCellTypes() const { return arHiddenCellTypes_; }
  std::shared_ptr<UITableView> tableView() const { return tableView_; }
  void setTableView(std::shared_ptr<UITableView> t) { tableView_ = std::move(t); }
  double fTableCellHeight() const { return fTableCellHeight_; }
  void setFTableCellHeight(double h) { fTableCellHeight_ = h; }
  double fTableSectionHeaderHeight() const { return fTableSectionHeaderHeight_; }
  void setFTableSectionHeaderHeight(double h) { fTableSectionHeaderHeight_ = h; }

  // ---- layout
  std::int64_t addSection();
  void addCellTypeToSection(std::int64_t cellType, std::int64_t section);
  void removeSection(std::int64_t section);
  // Removes the type's row; nothing when the type is absent.
  void removeCellType(std::int64_t cellType);
  void clearAll();

  // ---- lookup
  // The first row of the type; null when absent.
  std::shared_ptr<NSIndexPath> indexPathOfCellType(std::int64_t cellType) const;
  // The type at the position; 0 when outside.
  std::int64_t cellTypeOfIndexPath(const std::shared_ptr<NSIndexPath>& indexPath) const;
  // The table's cell on screen at the type's row, or null.
  std::shared_ptr<UITableViewCell> cellOfType(std::int64_t cellType) const;
  // Reloads that one row without animation, when the type is present.
  void reloadCellOfType(std::int64_t cellType);

  // ---- hiding
  void setHiddenOfCellType(bool hidden, std::int64_t cellType);
  bool isHiddenOfCellType(std::int64_t cellType) const;
  // The invisible cell of a hidden row: alpha 0 and the background colour (123, 45, 67, 89).
  std::shared_ptr<UITableViewCell> zeroCellForTableView(UITableView& tableView);
  bool isZeroOfCell(const std::shared_ptr<UITableViewCell>& cell) const;
  // Whether the row is the first (last) row of its section that is not hidden.
  bool isTopItemOfSectionForIndexPath(const std::shared_ptr<NSIndexPath>& indexPath) const;
  bool isBottomItemOfSectionForIndexPath(const std::shared_ptr<NSIndexPath>& indexPath) const;

  // A tap on a row, with the cell (null when off screen) and the row's type; nothing here.
  virtual void onDidSelectedOfCellCellType(const std::shared_ptr<UITableViewCell>& cell, std::int64_t cellType);

  void xViewWillUnload();
  void xViewDidUnload();
  // Passes on, then drops the view when it is loaded but in no window.
  void didReceiveMemoryWarning() override;

  // ---- the table's questions
  std::int64_t numberOfSectionsInTableView(UITableView& tableView) override;
  std::int64_t tableViewNumberOfRowsInSection(UITableView& tableView, std::int64_t section) override;
  // The zero cell of a hidden row, else null: subclasses call this first.
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                                 const std::shared_ptr<NSIndexPath>& ip) override;
  CGFloat tableViewHeightForRowAtIndexPath(UITableView& tableView, const std::shared_ptr<NSIndexPath>& ip) override;
  std::shared_ptr<UIView> tableViewViewForHeaderInSection(UITableView& tableView, std::int64_t section) override;
  CGFloat tableViewHeightForHeaderInSection(UITableView& tableView, std::int64_t section) override;
  void tableViewDidSelectRowAtIndexPath(UITableView& tableView, const std::shared_ptr<NSIndexPath>& ip) override;

  static void registerMethods(platform::MethodTable<ZJTableBaseViewController>& t) {
    t.method("xViewWillUnload", &ZJTableBaseViewController::xViewWillUnload);
    t.method("xViewDidUnload", &ZJTableBaseViewController::xViewDidUnload);
  }

 protected:
  struct Decoded {};
  explicit ZJTableBaseViewController(Decoded);
  bool isHiddenAt(std::int64_t row, std::int64_t section) const;

 private:
  void _init();
  // A section whose one row is of a hidden type.
  bool isOnlyHiddenRow(std::int64_t section) const;

  std::shared_ptr<ZJTableViewDataIndexHelper> dih_;
  std::vector<std::int64_t> arHiddenCellTypes_;
  std::shared_ptr<UITableView> tableView_;
  double fTableCellHeight_ = 44.0;
  double fTableSectionHeaderHeight_ = 10.0;
};
