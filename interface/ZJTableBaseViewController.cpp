/*
 * Answers a table's data source and delegate calls from two pieces of state: the sectioned list of
 * boxed cell types in dih_ and the separate list of hidden types. A lookup by type searches dih_
 * for an index path; a lookup by position reads the type there, and the hidden list is then
 * checked for that type. Hiding leaves the rows in dih_ alone, so row counts and index paths stay
 * the same and just the cell, the height and the header change. Neither layout changes nor
 * setHiddenOfCellType touch the table view, so the caller must reload it to show them.
 */
#include "interface/ZJTableBaseViewController.h"

#include <algorithm>

#include "foundation/NSBundle+X.h"
#include "foundation/UIColor+X.h"
#include "foundation/UITableView+X.h"
#include "interface/UIViewController+X.h"
#include "interface/ZJInterfaceNibs.h"

namespace {
// This colour is half of the mark by which isZeroOfCell recognises a zero cell, so making and
// testing must both take it from here.
std::shared_ptr<UIColor> zeroCellColor() { return UIColorX::color255WithRedGreenBlueAlpha(123, 45, 67, 89); }

// Null reads as 0, so a row of type 0 cannot be told apart from a position that does not exist.
// Nonzero cell types avoid that ambiguity.
std::int64_t typeOf(const Id& value) { return value ? platform::detail::unboxInteger(value) : 0; }
}  // namespace

ZJTableBaseViewController::ZJTableBaseViewController()
    : UIViewController("ZJTableBaseViewController", NSBundleX::zjBundle()) {
  ZJInterfaceNibs::registerNibs();
  _init();
}

ZJTableBaseViewController::ZJTableBaseViewController(std::string nibName, std::shared_ptr<NSBundle> bundle)
    : UIViewController(std::move(nibName), std::move(bundle)) {
  ZJInterfaceNibs::registerNibs();
  _init();
}

// Takes the base's default construction and, unlike the other two constructors, does not register
// the nibs.
ZJTableBaseViewController::ZJTableBaseViewController(Decoded) { _init(); }

std::shared_ptr<ZJTableBaseViewController> ZJTableBaseViewController::initWithCoder(const Id&) {
  // The Decoded constructor is protected, so std::make_shared could not call it; new inside a
  // member can. The coder itself is not read.
  return std::shared_ptr<ZJTableBaseViewController>(new ZJTableBaseViewController(Decoded{}));
}

void ZJTableBaseViewController::_init() {
  // Every constructor comes through here, because the other methods use dih_ without a null check.
  dih_ = std::make_shared<ZJTableViewDataIndexHelper>();
  arHiddenCellTypes_.clear();
  fTableCellHeight_ = 44.0;
  fTableSectionHeaderHeight_ = 10.0;
}

// ---- layout

std::int64_t ZJTableBaseViewController::addSection() { return dih_->addSection(); }

void ZJTableBaseViewController::addCellTypeToSection(std::int64_t cellType, std::int64_t section) {
  // The section must already exist: for an unknown one the helper answers -1, which is dropped
  // here, and no row appears. Adding a type twice gives two rows; lookups then find the first,
  // while hiding affects both.
  dih_->addValueToSection(NSNumber::make(static_cast<long long>(cellType)), section);
}

void ZJTableBaseViewController::removeSection(std::int64_t section) { dih_->removeSection(section); }

void ZJTableBaseViewController::removeCellType(std::int64_t cellType) {
  // Setting null erases the row, so later rows of that section move up: with types 5, 7, 9,
  // removing 7 puts 9 at row 1. The hidden list keeps the type, so it is still hidden if added
  // again.
  if (auto ip = indexPathOfCellType(cellType)) dih_->setValueAtIndexPath(nullptr, ip);
}

// Sections go as well as rows, so addSection is needed before types can be added again. Hidden
// types stay hidden.
void ZJTableBaseViewController::clearAll() { dih_->clearAll(); }

// ---- lookup

std::shared_ptr<NSIndexPath> ZJTableBaseViewController::indexPathOfCellType(std::int64_t cellType) const {
  // The sought number is boxed afresh here and need not be the same object as the stored one, so
  // the comparator compares the unboxed integers rather than identity.
  return dih_->indexPathOfValueWithComparator(
      NSNumber::make(static_cast<long long>(cellType)),
      [](const Id& stored, const Id& sought) -> std::int64_t { return typeOf(stored) == typeOf(sought) ? 0 : -1; });
}

std::int64_t ZJTableBaseViewController::cellTypeOfIndexPath(const std::shared_ptr<NSIndexPath>& indexPath) const {
  return typeOf(dih_->valueAtIndexPath(indexPath));
}

std::shared_ptr<UITableViewCell> ZJTableBaseViewController::cellOfType(std::int64_t cellType) const {
  auto ip = indexPathOfCellType(cellType);
  return ip && tableView_ ? tableView_->cellForRowAtIndexPath(ip) : nullptr;
}

void ZJTableBaseViewController::reloadCellOfType(std::int64_t cellType) {
  if (auto ip = indexPathOfCellType(cellType); ip && tableView_) UITableViewX::reloadRowAtIndexPath(*tableView_, ip);
}

// ---- hiding

void ZJTableBaseViewController::setHiddenOfCellType(bool hidden, std::int64_t cellType) {
  // Erasing before appending keeps each type in the list at most once, which is why erasing a
  // single match is enough to show it again. The type need not have a row yet.
  auto first = std::find(arHiddenCellTypes_.begin(), arHiddenCellTypes_.end(), cellType);
  if (first != arHiddenCellTypes_.end()) arHiddenCellTypes_.erase(first);
  if (hidden) arHiddenCellTypes_.push_back(cellType);
}

bool ZJTableBaseViewController::isHiddenOfCellType(std::int64_t cellType) const {
  return std::find(arHiddenCellTypes_.begin(), arHiddenCellTypes_.end(), cellType) != arHiddenCellTypes_.end();
}

bool ZJTableBaseViewController::isHiddenAt(std::int64_t row, std::int64_t section) const {
  // A position outside the data reads as type 0, so it counts as hidden only if type 0 has been
  // hidden.
  return isHiddenOfCellType(typeOf(dih_->valueAtRowOfSection(row, section)));
}

std::shared_ptr<UITableViewCell> ZJTableBaseViewController::zeroCellForTableView(UITableView& tableView) {
  auto cell = tableView.dequeueReusableCellWithIdentifier(kZeroCellIdentifier);
  if (!cell) cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, kZeroCellIdentifier);
  // Set on reused cells too, since isZeroOfCell relies on both the alpha and the colour.
  cell->setAlpha(0);
  cell->setBackgroundColor(zeroCellColor());
  return cell;
}

bool ZJTableBaseViewController::isZeroOfCell(const std::shared_ptr<UITableViewCell>& cell) const {
  // Both marks are required, so an ordinary cell that has merely been faded to alpha 0 is not
  // taken for a zero cell.
  return cell && cell->alpha() == 0 && NSObjectEqual(cell->backgroundColor(), zeroCellColor());
}

bool ZJTableBaseViewController::isTopItemOfSectionForIndexPath(const std::shared_ptr<NSIndexPath>& indexPath) const {
  if (!indexPath) return false;
  const std::int64_t n = dih_->valueCountOfSection(indexPath->section());
  // With three rows and row 0 hidden, first ends at 1. With all three hidden it runs to 3 and is
  // brought back to 2. An empty section leaves it at 0.
  std::int64_t first = 0;
  if (n > 0) {
    while (first < n && isHiddenAt(first, indexPath->section())) ++first;
    if (first == n) first = n - 1;
  }
  return indexPath->row() == first;
}

bool ZJTableBaseViewController::isBottomItemOfSectionForIndexPath(const std::shared_ptr<NSIndexPath>& indexPath) const {
  if (!indexPath) return false;
  const std::int64_t n = dih_->valueCountOfSection(indexPath->section());
  // Mirrors the search above from the end: with three rows and row 2 hidden, last ends at 1. An
  // empty section, or one with all its rows hidden, ends at -1 and is raised to 0.
  std::int64_t last = n - 1;
  while (last >= 0 && isHiddenAt(last, indexPath->section())) --last;
  if (last < 0) last = 0;
  return indexPath->row() == last;
}

void ZJTableBaseViewController::onDidSelectedOfCellCellType(const std::shared_ptr<UITableViewCell>&, std::int64_t) {}

void ZJTableBaseViewController::xViewWillUnload() { UIViewControllerX::xViewWillUnload(*this); }

void ZJTableBaseViewController::xViewDidUnload() { UIViewControllerX::xViewDidUnload(*this); }

void ZJTableBaseViewController::didReceiveMemoryWarning() {
  UIViewController::didReceiveMemoryWarning();
  // isViewLoaded must be asked first, because view() on a controller without a view would load one
  // just when memory is short.
  if (isViewLoaded() && !view()->window())
    UIViewControllerX::xUnloadView(selfAs<UIViewController>());
}

// ---- the table's questions

bool ZJTableBaseViewController::isOnlyHiddenRow(std::int64_t section) const {
  // Looks at sections of exactly one row; a section with two rows, both hidden, keeps its header.
  return dih_->valueCountOfSection(section) == 1 && isHiddenAt(0, section);
}

std::int64_t ZJTableBaseViewController::numberOfSectionsInTableView(UITableView&) { return dih_->sectionCount(); }

std::int64_t ZJTableBaseViewController::tableViewNumberOfRowsInSection(UITableView&, std::int64_t section) {
  // Hidden rows are counted, so a table row number is also the row number in dih_ and needs no
  // translation.
  return dih_->valueCountOfSection(section);
}

std::shared_ptr<UITableViewCell> ZJTableBaseViewController::tableViewCellForRowAtIndexPath(
    UITableView& tableView, const std::shared_ptr<NSIndexPath>& ip) {
  if (ip && isHiddenAt(ip->row(), ip->section())) return zeroCellForTableView(tableView);
  return nullptr;
}

CGFloat ZJTableBaseViewController::tableViewHeightForRowAtIndexPath(UITableView&,
                                                                    const std::shared_ptr<NSIndexPath>& ip) {
  // The height has to be 0 for the same rows that get the zero cell, otherwise an invisible cell
  // would leave a gap.
  if (ip && isHiddenAt(ip->row(), ip->section())) return 0;
  return fTableCellHeight_;
}

std::shared_ptr<UIView> ZJTableBaseViewController::tableViewViewForHeaderInSection(UITableView&, std::int64_t section) {
  // Uses the same test as tableViewHeightForHeaderInSection, so the header view and its height
  // agree.
  if (isOnlyHiddenRow(section)) return std::make_shared<UIView>(CGRectZero);
  // Checks for a loaded view so that asking for a header does not itself load one; the width is
  // then 0.
  const CGFloat width = isViewLoaded() ? view()->bounds().size.width : 0;
  return std::make_shared<UIView>(CGRectMake(0, 0, width, fTableSectionHeaderHeight_));
}

CGFloat ZJTableBaseViewController::tableViewHeightForHeaderInSection(UITableView&, std::int64_t section) {
  return isOnlyHiddenRow(section) ? 0 : fTableSectionHeaderHeight_;
}

void ZJTableBaseViewController::tableViewDidSelectRowAtIndexPath(UITableView& tableView,
                                                                const std::shared_ptr<NSIndexPath>& ip) {
  onDidSelectedOfCellCellType(tableView.cellForRowAtIndexPath(ip), cellTypeOfIndexPath(ip));
}
