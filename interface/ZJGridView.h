#pragma once
// A grid of equally sized item views laid on a table: every row holds a fixed number of columns
// spaced evenly across the width; the item views come from a data source, which may recycle
// them, and a tap on one is reported to the delegate as (row, column).
#include <cstdint>
#include <memory>

#include "platform/ui/UIKit.h"

class ZJGridView;

// Every call is required.
class ZJGridViewDataSource {
 public:
  virtual ~ZJGridViewDataSource() = default;
  virtual std::int64_t numberCellsInGridView(ZJGridView& gridView) = 0;
  virtual std::int64_t numberColumnsOfRowInGridView(ZJGridView& gridView) = 0;
  virtual CGSize cellSizeInGridView(ZJGridView& gridView) = 0;
  // The vertical gap below each row.
  virtual float gapBetweenRowsInGridView(ZJGridView& gridView) = 0;
  // The item view for a row and column; `reused` is a view the grid offers again, or null.
  virtual std::shared_ptr<UIView> gridViewCellForRowColumnsReused(ZJGridView& gridView, std::int64_t row,
                                                                  std::int64_t column,
                                                                  const std::shared_ptr<UIView>& reused) = 0;
};

// The delegate's messages travel by name. The selection is sent to any delegate; the scroll
// messages only when the delegate answers them.
namespace ZJGridViewDelegate {
inline constexpr const char* kDidSelectCell = "gridView:didSelectCellAtRow:column:";
inline constexpr const char* kDidScroll = "gridViewDidScroll:";
inline constexpr const char* kDidEndDecelerating = "gridViewDidEndDecelerating:";
inline constexpr const char* kDidEndDragging = "gridViewDidEndDragging:willDecelerate:";
}  // namespace ZJGridViewDelegate

class ZJGridView : public UITableView, public UITableViewDataSource, public UITableViewDelegate {
  VELNORIA_OBJECT(ZJGridView, UITableView)
 public:
  static constexpr const char* kCellIdentifier = "grid_cell";
  // A move of this many whole points or fewer, on each axis, between touch down and up is a tap.
  static constexpr std::int64_t kTapSlop = 19;

  explicit ZJGridView(const CGRect& frame = CGRectZero);

  std::shared_ptr<ZJGridViewDataSource> gridDataSource() const { return gridDataSource_.lock(); }
  void setGridDataSource(const std::shared_ptr<ZJGridViewDataSource>& ds);
  Id gridDelegate() const { return gridDelegate_.lock(); }
  void setGridDelegate(const Id& d) { gridDelegate_ = d; }

  // The item view at a row and column of a visible row; null when the row is not on screen or
  // no item sits there.
  std::shared_ptr<UIView> cellForRowColumns(std::int64_t row, std::int64_t column);
  // Asks the data source again for the item view at that row and column (visible rows only).
  void reloadCellForRowColumns(std::int64_t row, std::int64_t column);
  void scrollToRowAtScrollPositionAnimated(std::int64_t row, UITableViewScrollPosition position, bool animated);
  // Loads the rows from the data source (the grid is its table's own data source).
  void reloadData();

  void touchesBeganWithEvent(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  void touchesEndedWithEvent(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  void layoutSubviews() override;

  // The table's data source and delegate: the grid itself.
  std::int64_t tableViewNumberOfRowsInSection(UITableView& tableView, std::int64_t section) override;
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                                 const std::shared_ptr<NSIndexPath>& ip) override;
  CGFloat tableViewHeightForRowAtIndexPath(UITableView& tableView, const std::shared_ptr<NSIndexPath>& ip) override;
  void scrollViewDidScroll(UIScrollView&) override;
  void scrollViewDidEndDecelerating(UIScrollView&) override;
  void scrollViewDidEndDraggingWillDecelerate(UIScrollView&, bool decelerate) override;

 private:
  struct Metrics {
    std::int64_t items = 0;
    std::int64_t columns = 0;
    CGSize size;
    float gap = 0;  // the horizontal gap between and around the columns
  };
  // Sets the defaults; the grid becomes its table's data source and delegate once it is shared.
  void _grid_view_init();
  void becomeOwnDataSource();
  Metrics metrics();
  static CGFloat columnX(const Metrics& m, std::int64_t column);
  void placeItem(const Metrics& m, const std::shared_ptr<UIView>& item, std::int64_t column);
  std::shared_ptr<UIView> findItem(const Metrics& m, const UITableViewCell& cell, std::int64_t column) const;
  void tapAt(CGPoint point);

  std::weak_ptr<ZJGridViewDataSource> gridDataSource_;
  WeakId gridDelegate_;
  CGPoint touchStart_;
  bool wired_ = false;
};
