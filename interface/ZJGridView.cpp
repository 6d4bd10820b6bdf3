/*
 * Translates between the table's rows and the grid's (row, column) positions. Counts and sizes are
 * asked from the data source again for each layout, lookup and tap, so none of them is cached
 * here. No view carries its column number: placing, finding, reloading and tapping all work from
 * the x position that columnX gives, and must keep agreeing on it. The grid wires itself to its
 * table late, from several entry points, because it needs a shared pointer to itself. From then on
 * the table's callbacks pull item views from the data source and pass scrolling on to the grid
 * delegate.
 */
#include "interface/ZJGridView.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/core/ThreadChecks.h"

ZJGridView::ZJGridView(const CGRect& frame) : UITableView(frame) { _grid_view_init(); }

void ZJGridView::_grid_view_init() {
  setSeparatorStyle(UITableViewCellSeparatorStyleNone);
  setClipsToBounds(true);
}

void ZJGridView::becomeOwnDataSource() {
  if (wired_) return;
  auto me = selfAs<ZJGridView>();
  if (!me) return;  // not shared yet: done at the first call that is
  // Set before the two setters, so a call back into this method from either of them returns at
  // once.
  wired_ = true;
  UITableView::setDataSource(me);
  UITableView::setDelegate(me);
}

void ZJGridView::setGridDataSource(const std::shared_ptr<ZJGridViewDataSource>& ds) {
  gridDataSource_ = ds;
  becomeOwnDataSource();
}

void ZJGridView::reloadData() {
  becomeOwnDataSource();
  UITableView::reloadData();
}

void ZJGridView::layoutSubviews() {
  becomeOwnDataSource();
  UITableView::layoutSubviews();
}

// Without a data source the counts stay 0, which callers read as an empty grid. With fewer than
// one column the gap stays 0.
ZJGridView::Metrics ZJGridView::metrics() {
  Metrics m;
  auto ds = gridDataSource_.lock();
  if (!ds) return m;
  m.items = ds->numberCellsInGridView(*this);
  m.columns = ds->numberColumnsOfRowInGridView(*this);
  m.size = ds->cellSizeInGridView(*this);
  if (m.columns < 1) return m;  // no columns: nothing to lay out or divide by
  const CGFloat width = frame().size.width;
  // There is one more gap than there are columns, as both edges get one: width 320 with 3 columns
  // of 100 leaves 20 for 4 gaps, so 5 each. Columns too wide for the view give a negative gap and
  // overlap.
  m.gap = static_cast<float>((width - static_cast<CGFloat>(m.columns) * m.size.width) /
                             static_cast<CGFloat>(m.columns + 1));
  return m;
}

CGFloat ZJGridView::columnX(const Metrics& m, std::int64_t column) {
  // With a gap of 5 and items 100 wide, the columns start at 5, 110 and 215.
  return m.gap + static_cast<CGFloat>(column) * (m.size.width + m.gap);
}

void ZJGridView::placeItem(const Metrics& m, const std::shared_ptr<UIView>& item, std::int64_t column) {
  // The x is cut to whole points, so an item may stand up to a point left of columnX; findItem and
  // tapAt allow for that.
  item->setFrame(CGRectMake(std::trunc(columnX(m, column)), 0, m.size.width, m.size.height));
}

// ---- the table's data source and delegate

std::int64_t ZJGridView::tableViewNumberOfRowsInSection(UITableView&, std::int64_t) {
  const Metrics m = metrics();
  if (m.columns < 1 || m.items <= 0) return 0;
  // Rounds up so that a partly filled last row counts: 10 items in 3 columns give (10 + 2) / 3 = 4
  // rows.
  return (m.items + m.columns - 1) / m.columns;
}

CGFloat ZJGridView::tableViewHeightForRowAtIndexPath(UITableView&, const std::shared_ptr<NSIndexPath>&) {
  auto ds = gridDataSource_.lock();
  if (!ds) return 0;
  // Items sit at the top of their row, so the extra height shows up as the gap below them.
  return static_cast<CGFloat>(ds->gapBetweenRowsInGridView(*this)) + ds->cellSizeInGridView(*this).height;
}

std::shared_ptr<UITableViewCell> ZJGridView::tableViewCellForRowAtIndexPath(UITableView&,
                                                                           const std::shared_ptr<NSIndexPath>& ip) {
  platform::assertMainThread();
  const Metrics m = metrics();
  auto ds = gridDataSource_.lock();
  const std::int64_t row = ip->row();
  auto cell = dequeueReusableCellWithIdentifier(kCellIdentifier);
  if (!cell) {
    cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, kCellIdentifier);
    cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
    // Stops at the last item as well as the last column: with 10 items in 3 columns, row 3 gets
    // only column 0, since 3 * 3 + 1 is not below 10. A missing data source yields an empty cell.
    for (std::int64_t k = 0; ds && k < m.columns && row * m.columns + k < m.items; ++k) {
      auto item = ds->gridViewCellForRowColumnsReused(*this, row, k, nullptr);
      if (!item) {
        std::fprintf(stderr, "ZJGridView: no item view for row %lld column %lld\n", static_cast<long long>(row),
                     static_cast<long long>(k));
        continue;
      }
      placeItem(m, item, k);
      cell->contentView()->addSubview(item);
    }
    return cell;
  }
  const auto& content = cell->contentView();
  // A copy, because the loop below adds and removes subviews of the same content view.
  std::vector<std::shared_ptr<UIView>> working = content->subviews();
  std::size_t next = 0;
  for (std::int64_t k = 0; ds && k < m.columns && row * m.columns + k < m.items; ++k) {
    std::shared_ptr<UIView> offered = next < working.size() ? working[next++] : nullptr;
    auto item = ds->gridViewCellForRowColumnsReused(*this, row, k, offered);
    // The data source returned another view or none, so the offered one must leave the row or it
    // would stay under the new item.
    if (item != offered && offered) offered->removeFromSuperview();
    if (!item) {
      std::fprintf(stderr, "ZJGridView: no item view for row %lld column %lld\n", static_cast<long long>(row),
                   static_cast<long long>(k));
      continue;
    }
    if (item != offered) content->addSubview(item);
    // Reused views are placed again too: if the source left column 0 empty last time, the first
    // view offered now comes from column 1.
    placeItem(m, item, k);
  }
  // Views nobody was offered come from a fuller row: a cell that held 3 items and now shows 1
  // drops the other two.
  for (; next < working.size(); ++next) working[next]->removeFromSuperview();
  return cell;
}

void ZJGridView::scrollViewDidScroll(UIScrollView&) {
  auto d = gridDelegate_.lock();
  if (d && d->respondsToSelector(ZJGridViewDelegate::kDidScroll)) d->performSelector(ZJGridViewDelegate::kDidScroll, {self()});
}

void ZJGridView::scrollViewDidEndDecelerating(UIScrollView&) {
  auto d = gridDelegate_.lock();
  if (d && d->respondsToSelector(ZJGridViewDelegate::kDidEndDecelerating))
    d->performSelector(ZJGridViewDelegate::kDidEndDecelerating, {self()});
}

void ZJGridView::scrollViewDidEndDraggingWillDecelerate(UIScrollView&, bool decelerate) {
  auto d = gridDelegate_.lock();
  if (d && d->respondsToSelector(ZJGridViewDelegate::kDidEndDragging))
    d->performSelector(ZJGridViewDelegate::kDidEndDragging, {self(), NSNumber::make(decelerate)});
}

// ---- items

std::shared_ptr<UIView> ZJGridView::findItem(const Metrics& m, const UITableViewCell& cell,
                                             std::int64_t column) const {
  const CGFloat x = columnX(m, column);
  for (const auto& v : cell.contentView()->subviews()) {
    // Truncating the difference accepts anything less than one point apart: a column at 110.67 was
    // placed at 110, and -0.67 truncates to 0.
    if (std::trunc(v->frame().origin.x - x) == 0) return v;
  }
  return nullptr;
}

std::shared_ptr<UIView> ZJGridView::cellForRowColumns(std::int64_t row, std::int64_t column) {
  becomeOwnDataSource();
  const Metrics m = metrics();
  if (m.columns < 1) return nullptr;
  auto cell = cellForRowAtIndexPath(NSIndexPath::indexPathForRowInSection(row, 0));
  return cell ? findItem(m, *cell, column) : nullptr;
}

void ZJGridView::reloadCellForRowColumns(std::int64_t row, std::int64_t column) {
  becomeOwnDataSource();
  const Metrics m = metrics();
  auto ds = gridDataSource_.lock();
  if (!ds || m.columns < 1) return;
  auto cell = cellForRowAtIndexPath(NSIndexPath::indexPathForRowInSection(row, 0));
  if (!cell) return;
  const CGFloat x = columnX(m, column);
  const auto& content = cell->contentView();
  const std::vector<std::shared_ptr<UIView>> views = content->subviews();
  for (const auto& old : views) {
    if (std::trunc(old->frame().origin.x - x) != 0) continue;
    auto item = ds->gridViewCellForRowColumnsReused(*this, row, column, old);
    // The source updated the old view in place, so it keeps its position in the row.
    if (item == old) continue;
    old->removeFromSuperview();
    if (!item) continue;
    item->setFrame(CGRectMake(x, 0, m.size.width, m.size.height));
    content->addSubview(item);
  }
}

void ZJGridView::scrollToRowAtScrollPositionAnimated(std::int64_t row, UITableViewScrollPosition position,
                                                     bool animated) {
  scrollToRowAtIndexPathAtScrollPositionAnimated(NSIndexPath::indexPathForRowInSection(row, 0), position, animated);
}

// ---- taps

void ZJGridView::touchesBeganWithEvent(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
  UITableView::touchesBeganWithEvent(touches, event);
  if (!touches.empty() && touches.front()) touchStart_ = touches.front()->locationInView(this);
}

void ZJGridView::touchesEndedWithEvent(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
  UITableView::touchesEndedWithEvent(touches, event);
  if (touches.empty() || !touches.front()) return;
  const CGPoint end = touches.front()->locationInView(this);
  // Truncation favours the tap: a move of 19.9 points counts as 19 and passes, while 20 does not.
  const double dx = std::trunc(end.x - touchStart_.x);
  const double dy = std::trunc(end.y - touchStart_.y);
  if (std::fabs(dx) <= kTapSlop && std::fabs(dy) <= kTapSlop) tapAt(end);
}

void ZJGridView::tapAt(CGPoint point) {
  auto d = gridDelegate_.lock();
  if (!d) return;
  const Metrics m = metrics();
  const CGFloat pitch = m.size.width + m.gap;
  // A tap in a gap or on an empty place matches no item and is not reported.
  for (const auto& cell : visibleCells()) {
    const CGRect cf = cell->frame();
    if (!CGRectContainsPoint(cf, point)) continue;
    // Item frames are relative to their row: in a cell at y 210, a tap at y 250 becomes y 40.
    const CGPoint inCell = CGPointMake(point.x - cf.origin.x, point.y - cf.origin.y);
    for (const auto& item : cell->contentView()->subviews()) {
      if (!CGRectContainsPoint(item->frame(), inCell)) continue;
      auto ip = indexPathForCell(cell);
      if (!ip) return;
      // Inverts columnX, and rounding absorbs the cut made in placeItem: with gap 5.5 and width
      // 100, column 2 stands at 216 instead of 216.5, and 210.5 / 105.5 = 1.995 rounds to 2. A
      // zero pitch would divide by zero, so it reports column 0.
      const double column = pitch != 0 ? std::round((item->frame().origin.x - m.gap) / pitch) : 0;
      d->performSelector(ZJGridViewDelegate::kDidSelectCell,
                         {self(), NSNumber::make(static_cast<long long>(ip->row())),
                          NSNumber::make(static_cast<long long>(column))});
      return;
    }
  }
}
