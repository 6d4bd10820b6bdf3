/*
 * Shows cells in two stages. A reload asks for the cell count and sizes and computes index paths,
 * row positions and the content size without making a cell. A later layoutSubviews compares the
 * content offset with those positions, pools the cells that left the band and asks the data source
 * for those entering it. Asking for the column count, width or margins can change stored values,
 * so the order of these calls matters.
 */
#include "interface/ZJWaterflowView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/core/ThreadChecks.h"
#include "platform/ui/UIControl.h"
#include "platform/ui/NSValue.h"

namespace {
// The default is static because the result is a reference and must outlive the call.
const std::string& poolName(const std::string& identifier) {
  static const std::string kDefault = kZJWaterflowViewDefaultReusableIdentifier;
  return identifier.empty() ? kDefault : identifier;
}

bool isFiniteValue(double v) { return std::isfinite(v); }

// An answer that is no number, NaN or infinite gives the fallback, so it can't spread through the
// layout sums.
double numberOr(const Id& answer, double fallback) {
  auto n = cast<NSNumber>(answer);
  return n && isFiniteValue(n->doubleValue()) ? n->doubleValue() : fallback;
}
}  // namespace

// ---- cells

ZJWaterflowViewCell::ZJWaterflowViewCell(std::string reuseIdentifier) : reuseIdentifier_(std::move(reuseIdentifier)) {}

// ---- column data

ZJWaterflowViewColumnData::ZJWaterflowViewColumnData(double xPos, double rowMargin, double columnWidth)
    : xPos_(xPos), rowMargin_(rowMargin), columnWidth_(columnWidth) {}

// The last entry is where the next row would start, so it gives way to the row's real top and a
// new start follows it. With a row margin of 10, a row at y 10 of height 50 turns {0} into {10,
// 70}, and its bottom is read back as 70 - 10 = 60.
void ZJWaterflowViewColumnData::addRect(const CGRect& rect) {
  rectYs_.pop_back();
  rectYs_.push_back(static_cast<float>(rect.origin.y));
  rectYs_.push_back(static_cast<float>(rect.origin.y + rect.size.height + rowMargin_));
}

CGRect ZJWaterflowViewColumnData::rectAtRow(std::int64_t row) const {
  if (row < 0 || row >= rowCount()) return CGRectZero;
  return CGRectMake(xPos_, rowTop(row), columnWidth_, rowBottom(row) - rowTop(row));
}

// Starting from the old row keeps small scrolls cheap. The search stops at the last row even when
// the band lies below it, so topRow_ stays a valid index while the column has rows.
std::int64_t ZJWaterflowViewColumnData::updateTopRowByContainerCheckValue(double top) {
  const std::int64_t previous = topRow_;
  const std::int64_t count = rowCount();
  if (topRow_ >= count) {
    topRow_ = bottomRow_ = count - 1;
  } else if (rowBottom(topRow_) < top) {
    ++topRow_;
    while (topRow_ < count - 1 && rowBottom(topRow_) < top) ++topRow_;
  } else {
    while (topRow_ >= 1 && rowBottom(topRow_ - 1) > top) --topRow_;
  }
  return previous;
}

// Call this after the top row's update: a bottomRow_ of -1 means no range yet, and the search then
// starts at topRow_.
std::int64_t ZJWaterflowViewColumnData::updateBottomRowByContainerCheckValue(double bottom) {
  const std::int64_t previous = bottomRow_;
  const std::int64_t count = rowCount();
  if (bottomRow_ == -1) {
    for (std::int64_t i = std::max<std::int64_t>(topRow_, 0); i < count && !(rowTop(i) > bottom); ++i) bottomRow_ = i;
  } else if (rowTop(bottomRow_) > bottom) {
    // From row 0 this gives -1, an empty range, when even the first row starts below the band.
    --bottomRow_;
    while (bottomRow_ >= 1 && rowTop(bottomRow_) > bottom) --bottomRow_;
  } else {
    while (bottomRow_ < count - 1 && rowTop(bottomRow_ + 1) < bottom) ++bottomRow_;
  }
  return previous;
}

// ---- the view

ZJWaterflowView::ZJWaterflowView(const CGRect& frame) : UIScrollView(frame) { _init(); }

void ZJWaterflowView::_init() {
  numberOfColumns_ = 2;
  currentMargins_ = {10.0, 10.0, 10.0, 10.0, 10.0, 10.0};
  tapGestureRecognizer_ = std::make_shared<UITapGestureRecognizer>();
  tapGestureRecognizer_->setCancelsTouchesInView(false);
  setBounces(true);
  setDelaysContentTouches(false);
}

// The name must match the one attachTapRecognizer gives to the recognizer, as the action is found
// by name.
void ZJWaterflowView::registerMethods(platform::MethodTable<ZJWaterflowView>& t) {
  t.method("onTapGestureRecognizer:", &ZJWaterflowView::onTapGestureRecognizer);
}

// The constructor can't do this, because the target is the shared object from self(), which
// doesn't exist during construction. The flag keeps later calls from adding the action twice.
void ZJWaterflowView::attachTapRecognizer() {
  if (tapAttached_) return;
  auto me = self();
  if (!me) return;  // not shared yet: done at the first call that is
  tapAttached_ = true;
  tapGestureRecognizer_->addTargetAction(me, "onTapGestureRecognizer:");
  addGestureRecognizer(tapGestureRecognizer_);
}

std::shared_ptr<UITapGestureRecognizer> ZJWaterflowView::tapGestureRecognizer() {
  attachTapRecognizer();
  return tapGestureRecognizer_;
}

// Lays nothing out by itself; a reload has to follow before cells appear.
void ZJWaterflowView::setDataSource(const std::shared_ptr<ZJWaterflowViewDataSource>& ds) {
  attachTapRecognizer();
  dataSource_ = ds;
}

std::shared_ptr<ZJWaterflowViewDelegate> ZJWaterflowView::delegate() const {
  return std::dynamic_pointer_cast<ZJWaterflowViewDelegate>(UIScrollView::delegate());
}

void ZJWaterflowView::setDelegate(const std::shared_ptr<ZJWaterflowViewDelegate>& d) { UIScrollView::setDelegate(d); }

Id ZJWaterflowView::delegateAnswering(const std::string& selector) const {
  auto d = UIScrollView::delegate();
  auto* object = dynamic_cast<NSObject*>(d.get());
  if (!object || !object->respondsToSelector(selector)) return nullptr;
  // Shares ownership with d but points at its NSObject part, so the delegate stays alive while the
  // caller uses it.
  return Id(d, object);
}

bool ZJWaterflowView::checkDelegateRespondsToSelector(const std::string& selector) const {
  return delegateAnswering(selector) != nullptr;
}

void ZJWaterflowView::setHeaderView(const std::shared_ptr<UIView>& v) {
  if (v == headerView_) return;
  if (headerView_) headerView_->removeFromSuperview();
  headerView_ = v;
  // The header's height shifts the start of every column, so a footer's simpler update is not
  // enough here. Without a data source the header waits for a later reload.
  reloadData();
}

void ZJWaterflowView::setFooterView(const std::shared_ptr<UIView>& v) {
  if (v == footerView_) return;
  if (footerView_) footerView_->removeFromSuperview();
  footerView_ = v;
  calculateAndSetHeaderAndFooter();
}

void ZJWaterflowView::setCellMode(std::int64_t mode) {
  cellMode_ = mode;
  reloadData();
}

// ---- measures

ZJWaterflowViewMargins ZJWaterflowView::currentMargins() {
  if (Id d = delegateAnswering(ZJWaterflowViewDelegate::kMargins)) {
    auto answer = cast<ZJWaterflowViewMarginsValue>(d->performSelector(
        ZJWaterflowViewDelegate::kMargins, {self(), std::make_shared<ZJWaterflowViewMarginsValue>(currentMargins_)}));
    if (answer) currentMargins_ = answer->margins;
  }
  if (isDynamicColumns_) return currentMargins_;
  const double b = bounds().size.width;
  // Mode 0 keeps the column gap and centres the columns: a width of 320 with 2 columns of 100 and
  // a gap of 10 gives (320 - 2 * 110 + 10) / 2 = 55 on each side. Mode 1 uses one gap for all six
  // margins, here (320 - 200) / 3 = 40, or 0 when the columns are too wide. Other modes leave the
  // margins alone.
  if (cellMode_ == 0) {
    const double n = static_cast<double>(numberOfColumns());
    const double w = widthOfColumns();
    const double side = (b - n * (w + currentMargins_.columns) + currentMargins_.columns) / 2;
    currentMargins_.left = currentMargins_.right = side;
  } else if (cellMode_ == 1) {
    const std::int64_t n = numberOfColumns();
    const double w = widthOfColumns();
    double g = n + 1 > 0 ? (b - w * static_cast<double>(n)) / static_cast<double>(n + 1) : 0;
    if (!(g > 0)) g = 0;
    currentMargins_ = {g, g, g, g, g, g};
  }
  return currentMargins_;
}

// Without an answering delegate the stored count holds. An answer below 1 means as many columns as
// fit: 320 / (100 + 10), cut to 2.
std::int64_t ZJWaterflowView::numberOfColumns() {
  Id d = delegateAnswering(ZJWaterflowViewDelegate::kNumberOfColumns);
  if (!d) return numberOfColumns_;
  auto answer = cast<NSNumber>(d->performSelector(ZJWaterflowViewDelegate::kNumberOfColumns, {self()}));
  numberOfColumns_ = answer ? answer->longLongValue() : 0;
  if (numberOfColumns_ < 1) {
    // Set before asking for the width: without a delegate's width, widthOfColumns() then returns 0
    // instead of calling back here without end.
    isDynamicColumns_ = true;
    const double pitch = widthOfColumns() + currentMargins_.columns;
    const double count = pitch > 0 ? std::trunc(bounds().size.width / pitch) : 0;
    return isFiniteValue(count) && count > 0 ? static_cast<std::int64_t>(count) : 0;
  }
  isDynamicColumns_ = false;
  return numberOfColumns_;
}

// The delegate's width wins. Otherwise the columns share what the margins and gaps leave: (320 -
// 10 - 10 - 10) / 2 = 145.
double ZJWaterflowView::widthOfColumns() {
  if (Id d = delegateAnswering(ZJWaterflowViewDelegate::kWidthForColumns))
    return numberOr(d->performSelector(ZJWaterflowViewDelegate::kWidthForColumns, {self()}), 0);
  if (isDynamicColumns_) return 0;
  const std::int64_t n = numberOfColumns();
  if (n < 1) return 0;
  // In mode 2 currentMargins() doesn't ask for the width. In modes 0 and 1 it does, so calling it
  // here would recurse without end; the stored margins serve instead.
  const ZJWaterflowViewMargins m = cellMode_ == 2 ? currentMargins() : currentMargins_;
  return (bounds().size.width - static_cast<double>(n - 1) * m.columns - m.left - m.right) / static_cast<double>(n);
}

std::int64_t ZJWaterflowView::numberOfCells() {
  auto ds = dataSource_.lock();
  if (!ds) return 0;
  return std::max<std::int64_t>(ds->waterflowViewNumberOfCells(*this), 0);
}

CGSize ZJWaterflowView::referentSizeAtIndex(std::int64_t index) {
  auto ds = dataSource_.lock();
  return ds ? ds->waterflowViewReferentSizeForCellAtIndex(*this, index) : CGSizeZero;
}

// Keeps the reference's proportions: 200 by 300 in a column 145 wide gives a height of 300 * 145 /
// 200 = 217.5.
CGSize ZJWaterflowView::sizeForCellAtIndex(std::int64_t index) {
  const CGSize ref = referentSizeAtIndex(index);
  const double w = widthOfColumns();
  // A reference size without a positive width has no aspect to scale by.
  const double h = ref.width > 0 && isFiniteValue(ref.height) ? ref.height * w / ref.width : 0;
  return CGSizeMake(w, isFiniteValue(h) ? h : 0);
}

// An answering delegate overrides the view's own height, and its height takes up room even when no
// header view is set.
double ZJWaterflowView::headerViewHeight() {
  if (Id d = delegateAnswering(ZJWaterflowViewDelegate::kHeightForHeaderView))
    return numberOr(d->performSelector(ZJWaterflowViewDelegate::kHeightForHeaderView, {self()}), 0);
  return headerView_ ? headerView_->frame().size.height : 0;
}

double ZJWaterflowView::footerViewHeight() {
  if (Id d = delegateAnswering(ZJWaterflowViewDelegate::kHeightForFooterView))
    return numberOr(d->performSelector(ZJWaterflowViewDelegate::kHeightForFooterView, {self()}), 0);
  return footerView_ ? footerView_->frame().size.height : 0;
}

// ---- layout

void ZJWaterflowView::reloadData() {
  if (!dataSource_.lock()) return;
  calculateCellIndexPathsAndStaticLayoutDataForMoreData(false);
  // Display leaves a cell that is already in the view where it is, so cells placed by the old
  // layout must go back to the pools to get new frames.
  recycleAllInUseCells();
  setNeedsLayout();
}

void ZJWaterflowView::reloadDataForMore() {
  if (!dataSource_.lock()) return;
  calculateCellIndexPathsAndStaticLayoutDataForMoreData(true);
  setNeedsLayout();
}

void ZJWaterflowView::calculateCellIndexPathsAndStaticLayoutDataForMoreData(bool more) {
  platform::assertMainThread();
  const std::int64_t n = numberOfCells();
  const std::int64_t c = std::max<std::int64_t>(numberOfColumns(), 0);
  // An equal count is taken as nothing added, even if sizes or columns changed; such changes need
  // reloadData.
  if (more && n == lastCount_) return;
  // Adding to the columns needs the columns of the last full layout and no fewer cells than it
  // laid out; anything else is laid out afresh.
  if (more && (c != static_cast<std::int64_t>(columnData_.size()) || n < lastCount_)) more = false;

  // The column count was asked for first because it settles whether columns are dynamic, which the
  // width and margins depend on.
  const double hh = headerViewHeight();
  const double w = widthOfColumns();
  const ZJWaterflowViewMargins m = currentMargins();
  // For each column, rows holds the number its next cell gets and bottoms the y where that cell
  // starts, row gap included.
  std::vector<std::int64_t> rows(static_cast<std::size_t>(c), 0);
  std::vector<double> bottoms(static_cast<std::size_t>(c), 0);
  std::int64_t start = 0;
  std::size_t target = 0;
  if (!more) {
    columnData_.clear();
    for (std::int64_t j = 0; j < c; ++j) {
      columnData_.push_back(std::make_shared<ZJWaterflowViewColumnData>(m.left + static_cast<double>(j) * (w + m.columns),
                                                                        m.rows, w));
      bottoms[static_cast<std::size_t>(j)] = hh + m.top;
    }
    indexPaths_.clear();
  } else {
    start = lastCount_;
    for (std::size_t j = 0; j < bottoms.size(); ++j) {
      const auto& col = *columnData_[j];
      rows[j] = col.rowCount();
      // A column still empty starts below the header, as in a full layout.
      bottoms[j] = rows[j] > 0 ? static_cast<double>(col.rectYs().back()) : hh + m.top;
      if (bottoms[j] < bottoms[target]) target = j;
    }
  }
  lastCount_ = n;
  // With two columns starting at y 10, a row gap of 10 and heights 100, 50 and 80, cell 0 goes to
  // column 0 (next start 120), cell 1 to column 1 (70) and cell 2 to column 1 again (160).
  if (c > 0) {
    for (std::int64_t k = start; k < n; ++k) {
      indexPaths_.push_back(NSIndexPath::indexPathForRowInSection(rows[target], static_cast<std::int64_t>(target)));
      const CGSize s = sizeForCellAtIndex(k);
      columnData_[target]->addRect(
          CGRectMake(m.left + static_cast<double>(target) * (w + m.columns), bottoms[target], s.width, s.height));
      bottoms[target] += s.height + m.rows;
      rows[target] += 1;
      std::size_t best = target;
      for (std::size_t j = 0; j < bottoms.size(); ++j)
        if (bottoms[j] < bottoms[best]) best = j;
      target = best;
    }
  }
  double highest = 0;
  for (double b : bottoms) highest = std::max(highest, b);
  // The bottoms include a gap after the last row, which is taken off here. In the example above, a
  // bottom margin of 10 gives 160 + 10 - 10 = 160.
  footerTop_ = highest + m.bottom - (n > 0 && c > 0 ? m.rows : 0);
  if (!isFiniteValue(footerTop_)) footerTop_ = 0;
  calculateAndSetHeaderAndFooter();
}

// Works from the stored footerTop_, so a new footer can be placed without laying out the cells
// again.
void ZJWaterflowView::calculateAndSetHeaderAndFooter() {
  const double b = bounds().size.width;
  if (headerView_) {
    headerView_->setFrame(CGRectMake(0, 0, b, headerViewHeight()));
    addSubview(headerView_);
  }
  const double fh = footerViewHeight();
  if (footerView_) {
    footerView_->setFrame(CGRectMake(0, footerTop_, b, fh));
    addSubview(footerView_);
  }
  CGSize size = CGSizeMake(b, footerTop_ + fh);
  if (Id d = delegateAnswering(ZJWaterflowViewDelegate::kWillSetContentSize)) {
    if (auto answer = cast<NSValue>(
            d->performSelector(ZJWaterflowViewDelegate::kWillSetContentSize, {self(), NSValue::valueWithCGSize(size)})))
      size = answer->CGSizeValue();
  }
  setContentSize(size);
}

void ZJWaterflowView::layoutSubviews() {
  UIScrollView::layoutSubviews();
  if (dataSource_.lock()) updateAndRecycleCells();
}

void ZJWaterflowView::updateAndRecycleCells() {
  if (numberOfColumns() < 1) return;
  const double top = contentOffset().y;
  const double bottom = top + bounds().size.height;
  for (std::size_t i = 0; i < columnData_.size(); ++i) {
    auto& col = *columnData_[i];
    if (col.rowCount() < 1) continue;
    const auto section = static_cast<std::int64_t>(i);
    const std::int64_t oldTop = col.updateTopRowByContainerCheckValue(top);
    const std::int64_t oldBottom = col.updateBottomRowByContainerCheckValue(bottom);
    // Rows that left are pooled before new ones are shown, so the data source can dequeue them in
    // the same pass. If the range moves from 2-7 to 5-10, rows 2 to 4 go and 5 to 10 are
    // displayed. After a long jump the loops also meet rows without a cell, which recycling skips.
    for (std::int64_t r = oldTop; r < col.topRow(); ++r)
      recycleCellAtIndexPath(NSIndexPath::indexPathForRowInSection(r, section));
    for (std::int64_t r = oldBottom; r > col.bottomRow(); --r)
      recycleCellAtIndexPath(NSIndexPath::indexPathForRowInSection(r, section));
    for (std::int64_t r = std::max<std::int64_t>(col.topRow(), 0); r <= col.bottomRow(); ++r)
      displayCellAtIndexPath(NSIndexPath::indexPathForRowInSection(r, section));
  }
}

// Searches the paths one by one, so the cost of each row displayed or recycled grows with the
// number of cells.
std::int64_t ZJWaterflowView::indexOfPath(std::int64_t row, std::int64_t column) const {
  for (std::size_t k = 0; k < indexPaths_.size(); ++k)
    if (indexPaths_[k]->row() == row && indexPaths_[k]->section() == column) return static_cast<std::int64_t>(k);
  return -1;
}

// A row in use keeps its cell. When the data source returns null nothing is recorded, so it is
// asked again on the next pass.
void ZJWaterflowView::displayCellAtIndexPath(const std::shared_ptr<NSIndexPath>& indexPath) {
  if (!indexPath) return;
  const std::int64_t k = indexOfPath(indexPath->row(), indexPath->section());
  if (k < 0) return;
  const std::string key = cellKeyOfIndex(k);
  std::shared_ptr<ZJWaterflowViewCell> cell;
  if (auto it = cellsInUse_.find(key); it != cellsInUse_.end()) {
    cell = it->second;
  } else {
    auto ds = dataSource_.lock();
    if (!ds) return;
    cell = ds->waterflowViewCellAtIndex(*this, k);
    if (!cell) {
      std::fprintf(stderr, "ZJWaterflowView: no cell for index %lld\n", static_cast<long long>(k));
      return;
    }
    cellsInUse_[key] = cell;
  }
  if (!cell->superview()) {
    const auto column = static_cast<std::size_t>(indexPath->section());
    cell->setFrame(column < columnData_.size() ? columnData_[column]->rectAtRow(indexPath->row()) : CGRectZero);
    addSubview(cell);
    // Rounds outwards to whole points: y 10.5 with height 100 becomes y 10 with height 101. The
    // column's positions stay unrounded, so rounding doesn't add up from row to row.
    cell->setFrame(CGRectIntegral(cell->frame()));
  }
}

void ZJWaterflowView::recycleCellAtIndexPath(const std::shared_ptr<NSIndexPath>& indexPath) {
  if (!indexPath) return;
  const std::int64_t k = indexOfPath(indexPath->row(), indexPath->section());
  if (k < 0) return;
  auto it = cellsInUse_.find(cellKeyOfIndex(k));
  if (it == cellsInUse_.end()) return;
  auto cell = it->second;
  cell->removeFromSuperview();
  cell->prepareForReuse();
  cellsInUse_.erase(it);
  reusableCellsWithReuseIdentifier(cell->reuseIdentifier()).push_back(cell);
}

// Unlike recycling by scrolling, this doesn't call prepareForReuse, so these cells keep their old
// state in the pool.
void ZJWaterflowView::recycleAllInUseCells() {
  for (auto& [key, cell] : cellsInUse_) {
    cell->removeFromSuperview();
    reusableCellsWithReuseIdentifier(cell->reuseIdentifier()).push_back(cell);
  }
  cellsInUse_.clear();
}

// The key is decimal text, turned back into an index with stoll. The map sorts it as text, 10
// before 2, so visibleCells() is not in index order.
std::string ZJWaterflowView::cellKeyOfIndex(std::int64_t index) { return std::to_string(index); }

// Creates the pool on first use. The reference stays valid when other pools are added, since
// std::map doesn't move its elements.
std::vector<std::shared_ptr<ZJWaterflowViewCell>>& ZJWaterflowView::reusableCellsWithReuseIdentifier(
    const std::string& identifier) {
  return reusableCellsDictionary_[poolName(identifier)];
}

std::shared_ptr<ZJWaterflowViewCell> ZJWaterflowView::dequeueReusableCellWithReuseIdentifier(
    const std::string& identifier) {
  auto& pool = reusableCellsWithReuseIdentifier(identifier);
  if (pool.empty()) return nullptr;
  auto cell = pool.back();
  pool.pop_back();
  // Selection belongs to the cell object and not to an index, so a selected cell that is pooled
  // comes out unselected.
  cell->setSelected(false);
  return cell;
}

// ---- lookups

std::shared_ptr<ZJWaterflowViewCell> ZJWaterflowView::cellAtIndex(std::int64_t index) const {
  auto it = cellsInUse_.find(cellKeyOfIndex(index));
  return it == cellsInUse_.end() ? nullptr : it->second;
}

std::int64_t ZJWaterflowView::indexOfCell(const std::shared_ptr<ZJWaterflowViewCell>& cell) const {
  if (!cell) return -1;
  for (const auto& [key, placed] : cellsInUse_)
    if (placed == cell) return std::stoll(key);
  return -1;
}

std::vector<std::shared_ptr<ZJWaterflowViewCell>> ZJWaterflowView::visibleCells() const {
  std::vector<std::shared_ptr<ZJWaterflowViewCell>> cells;
  cells.reserve(cellsInUse_.size());
  for (const auto& [key, cell] : cellsInUse_) cells.push_back(cell);
  return cells;
}

std::shared_ptr<NSIndexPath> ZJWaterflowView::indexPathForCellAtIndex(std::int64_t index) {
  // Both limits are needed, as the data source's count may have changed since the last layout.
  if (index < 0 || index >= numberOfCells() || index >= static_cast<std::int64_t>(indexPaths_.size())) return nullptr;
  return indexPaths_[static_cast<std::size_t>(index)];
}

std::int64_t ZJWaterflowView::indexForCellAtIndexPath(const std::shared_ptr<NSIndexPath>& indexPath) const {
  return indexPath ? indexOfPath(indexPath->row(), indexPath->section()) : -1;
}

CGRect ZJWaterflowView::rectOfCellAtIndex(std::int64_t index) {
  auto path = indexPathForCellAtIndex(index);
  if (!path) return CGRectZero;
  const auto column = static_cast<std::size_t>(path->section());
  // Taken from the layout and not from a cell, so it also works for rows out of view and is not
  // rounded.
  return column < columnData_.size() ? columnData_[column]->rectAtRow(path->row()) : CGRectZero;
}

std::int64_t ZJWaterflowView::numberOfCellsInColumn(std::int64_t column) const {
  return std::count_if(indexPaths_.begin(), indexPaths_.end(),
                       [column](const auto& p) { return p->section() == column; });
}

std::int64_t ZJWaterflowView::recycledCellCount() const {
  std::int64_t total = 0;
  // Cells in use are not counted, as they leave their pool when dequeued.
  for (const auto& [id, pool] : reusableCellsDictionary_) total += static_cast<std::int64_t>(pool.size());
  return total;
}

// ---- touches

bool ZJWaterflowView::touchesShouldCancelInContentView(const std::shared_ptr<UIView>& view) {
  // Lets a drag that starts on a button scroll the view, which UIScrollView refuses for controls
  // by default.
  if (view && view->isKindOfClass(UIButton::staticClass())) return true;
  return UIScrollView::touchesShouldCancelInContentView(view);
}

void ZJWaterflowView::onTapGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer) {
  if (!recognizer || recognizer->state() != UIGestureRecognizerStateEnded) return;
  // The point is in this view's own coordinates, like the cells' frames, so the two compare
  // directly at any scroll offset.
  const CGPoint p = recognizer->locationInView(this);
  if (Id d = delegateAnswering(ZJWaterflowViewDelegate::kTappedAtPoint))
    d->performSelector(ZJWaterflowViewDelegate::kTappedAtPoint, {self(), NSValue::valueWithCGPoint(p)});
  for (const auto& [key, cell] : cellsInUse_) {
    if (!CGRectContainsPoint(cell->frame(), p)) continue;
    // Clears the earlier selection first. Tapping the selected cell again keeps it selected and
    // tells the delegate once more.
    if (lastSelectedCell_ && lastSelectedCell_ != cell) lastSelectedCell_->setSelected(false);
    lastSelectedCell_ = cell;
    cell->setSelected(true);
    if (Id d = delegateAnswering(ZJWaterflowViewDelegate::kDidSelectCellAtIndex))
      d->performSelector(ZJWaterflowViewDelegate::kDidSelectCellAtIndex,
                         {self(), NSNumber::make(static_cast<long long>(std::stoll(key)))});
    // Leaves the loop at once, since the delegate may have reloaded during the call and emptied
    // cellsInUse_.
    return;
  }
}
