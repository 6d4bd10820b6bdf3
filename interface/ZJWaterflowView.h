#pragma once
// A waterfall: cells of different heights in equal-width columns, each cell going into the column
// that ends highest. A cell's height follows from the reference size its data source gives,
// scaled to the column width. Only the cells whose rows meet the visible band are in the view;
// the others are pooled by reuse identifier and handed out again by dequeueing. Optional header
// and footer views frame the columns, and a tap selects a cell.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/UIKit.h"

// Space around the columns (left, top, right, bottom), between neighbouring columns (columns)
// and between neighbouring cells of a column (rows).
struct _tagZJWaterflowViewMargins {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
  double columns = 0;
  double rows = 0;
};
using ZJWaterflowViewMargins = _tagZJWaterflowViewMargins;

// Margins as an object, for the delegate's message by name.
class ZJWaterflowViewMarginsValue : public NSObject {
  VELNORIA_OBJECT(ZJWaterflowViewMarginsValue, NSObject)
 public:
  explicit ZJWaterflowViewMarginsValue(const ZJWaterflowViewMargins& m) : margins(m) {}
  ZJWaterflowViewMargins margins;
};

inline constexpr const char* kZJWaterflowViewDefaultReusableIdentifier = "kZJWaterflowViewDefaultReusableIdentifier";

// The base of the view's cells.
class ZJWaterflowViewCell : public UIView {
  VELNORIA_OBJECT(ZJWaterflowViewCell, UIView)
 public:
  explicit ZJWaterflowViewCell(std::string reuseIdentifier = {});
  const std::string& reuseIdentifier() const { return reuseIdentifier_; }
  bool selected() const { return selected_; }
  virtual void setSelected(bool selected) { selected_ = selected; }
  // Called when the cell leaves the view by scrolling; subclasses reset themselves here.
  virtual void prepareForReuse() {}

 private:
  std::string reuseIdentifier_;
  bool selected_ = false;
};

// One column: its row positions and the range of its rows that is visible.
class ZJWaterflowViewColumnData : public NSObject {
  VELNORIA_OBJECT(ZJWaterflowViewColumnData, NSObject)
 public:
  ZJWaterflowViewColumnData(double xPos, double rowMargin, double columnWidth);

  // Appends a row of the rectangle's y and height (x and width are the column's).
  void addRect(const CGRect& rect);
  // The row's rectangle; the zero rectangle for a row that does not exist.
  CGRect rectAtRow(std::int64_t row) const;
  std::int64_t rowCount() const { return static_cast<std::int64_t>(rectYs_.size()) - 1; }
  // Move the visible range to the band's top (or bottom) edge, row by row from where it was;
  // each returns the previous value.
  std::int64_t updateTopRowByContainerCheckValue(double top);
  std::int64_t updateBottomRowByContainerCheckValue(double bottom);

  double xPos() const { return xPos_; }
  void setXPos(double v) { xPos_ = v; }
  double rowMargin() const { return rowMargin_; }
  void setRowMargin(double v) { rowMargin_ = v; }
  double columnWidth() const { return columnWidth_; }
  void setColumnWidth(double v) { columnWidth_ = v; }
  std::int64_t topRow() const { return topRow_; }
  void setTopRow(std::int64_t v) { topRow_ = v; }
  std::int64_t bottomRow() const { return bottomRow_; }
  void setBottomRow(std::int64_t v) { bottomRow_ = v; }
  // The tops of the rows followed by where the next row would start.
  const std::vector<float>& rectYs() const { return rectYs_; }
  void setRectYs(std::vector<float> ys) { rectYs_ = ys.empty() ? std::vector<float>{0.0f} : std::move(ys); }

 private:
  double rowBottom(std::int64_t row) const { return rectYs_[static_cast<std::size_t>(row) + 1] - rowMargin_; }
  double rowTop(std::int64_t row) const { return rectYs_[static_cast<std::size_t>(row)]; }
  double xPos_;
  double rowMargin_;
  double columnWidth_;
  std::int64_t topRow_ = 0;
  std::int64_t bottomRow_ = -1;
  std::vector<float> rectYs_{0.0f};
};

class ZJWaterflowView;

// Every call is required.
class ZJWaterflowViewDataSource {
 public:
  virtual ~ZJWaterflowViewDataSource() = default;
  virtual std::int64_t waterflowViewNumberOfCells(ZJWaterflowView& view) = 0;
  // Only the size's aspect counts.
  virtual CGSize waterflowViewReferentSizeForCellAtIndex(ZJWaterflowView& view, std::int64_t index) = 0;
  // A cell for the index, usually dequeued.
  virtual std::shared_ptr<ZJWaterflowViewCell> waterflowViewCellAtIndex(ZJWaterflowView& view, std::int64_t index) = 0;
};

// The view's delegate is its scroll view's delegate. Its own messages are optional and travel by
// name (the delegate is an object answering them); sizes and points go as NSValue, numbers as
// NSNumber, margins as ZJWaterflowViewMarginsValue.
class ZJWaterflowViewDelegate : public UIScrollViewDelegate {
 public:
  static constexpr const char* kMargins = "waterflowViewMargins:withCurrentMargins:";
  static constexpr const char* kNumberOfColumns = "waterflowViewNumberOfColumns:";
  static constexpr const char* kWidthForColumns = "waterflowViewWidthForColumns:";
  static constexpr const char* kHeightForHeaderView = "waterflowViewHeightForHeaderView:";
  static constexpr const char* kHeightForFooterView = "waterflowViewHeightForFooterView:";
  static constexpr const char* kWillSetContentSize = "waterflowView:willSetContentSize:";
  static constexpr const char* kTappedAtPoint = "waterflowView:tappedAtPoint:";
  static constexpr const char* kDidSelectCellAtIndex = "waterflowView:didSelectCellAtIndex:";
};

class ZJWaterflowView : public UIScrollView {
  VELNORIA_OBJECT(ZJWaterflowView, UIScrollView)
 public:
  explicit ZJWaterflowView(const CGRect& frame = CGRectZero);

  std::shared_ptr<ZJWaterflowViewDataSource> dataSource() const { return dataSource_.lock(); }
  void setDataSource(const std::shared_ptr<ZJWaterflowViewDataSource>& ds);
  std::shared_ptr<ZJWaterflowViewDelegate> delegate() const;
  void setDelegate(const std::shared_ptr<ZJWaterflowViewDelegate>& d);

  std::shared_ptr<UIView> headerView() const { return headerView_; }
  void setHeaderView(const std::shared_ptr<UIView>& v);
  std::shared_ptr<UIView> footerView() const { return footerView_; }
  void setFooterView(const std::shared_ptr<UIView>& v);
  std::int64_t cellMode() const { return cellMode_; }
  void setCellMode(std::int64_t mode);
  void setCurrentMargins(const ZJWaterflowViewMargins& m) { currentMargins_ = m; }
  void setNumberOfColumns(std::int64_t n) { numberOfColumns_ = n; }
  bool isDynamicColumns() const { return isDynamicColumns_; }
  void setIsDynamicColumns(bool d) { isDynamicColumns_ = d; }

  // Lays every cell out again and takes all placed cells back into the pools.
  void reloadData();
  // Lays out only the cells added since the last layout; placed cells stay.
  void reloadDataForMore();
  // A pooled cell of that identifier (nil or empty: the default pool), unselected; null when none.
  std::shared_ptr<ZJWaterflowViewCell> dequeueReusableCellWithReuseIdentifier(const std::string& identifier);

  std::shared_ptr<ZJWaterflowViewCell> cellAtIndex(std::int64_t index) const;
  std::int64_t indexOfCell(const std::shared_ptr<ZJWaterflowViewCell>& cell) const;
  std::vector<std::shared_ptr<ZJWaterflowViewCell>> visibleCells() const;
  // Row in its column and column (section) of the cell; null for an index not laid out.
  std::shared_ptr<NSIndexPath> indexPathForCellAtIndex(std::int64_t index);
  std::int64_t indexForCellAtIndexPath(const std::shared_ptr<NSIndexPath>& indexPath) const;
  CGRect rectOfCellAtIndex(std::int64_t index);
  CGSize sizeForCellAtIndex(std::int64_t index);
  std::int64_t numberOfCellsInColumn(std::int64_t column) const;
  std::int64_t recycledCellCount() const;

  // The margins, column count and width in force (the getters store what they compute).
  ZJWaterflowViewMargins currentMargins();
  std::int64_t numberOfColumns();
  double widthOfColumns();
  std::int64_t numberOfCells();
  CGSize referentSizeAtIndex(std::int64_t index);
  double headerViewHeight();
  double footerViewHeight();
  double footerTop() const { return footerTop_; }

  std::int64_t lastCount() const { return lastCount_; }
  std::shared_ptr<ZJWaterflowViewCell> lastSelectedCell() const { return lastSelectedCell_; }
  const std::vector<std::shared_ptr<NSIndexPath>>& indexPaths() const { return indexPaths_; }
  const std::vector<std::shared_ptr<ZJWaterflowViewColumnData>>& columnData() const { return columnData_; }
  const std::map<std::string, std::shared_ptr<ZJWaterflowViewCell>>& cellsInUse() const { return cellsInUse_; }
  const std::map<std::string, std::vector<std::shared_ptr<ZJWaterflowViewCell>>>& reusableCellsDictionary() const {
    return reusableCellsDictionary_;
  }
  std::shared_ptr<UITapGestureRecognizer> tapGestureRecognizer();

  // The steps of layout and reuse.
  void calculateCellIndexPathsAndStaticLayoutDataForMoreData(bool more);
  void calculateAndSetHeaderAndFooter();
  void updateAndRecycleCells();
  void displayCellAtIndexPath(const std::shared_ptr<NSIndexPath>& indexPath);
  void recycleCellAtIndexPath(const std::shared_ptr<NSIndexPath>& indexPath);
  void recycleAllInUseCells();
  static std::string cellKeyOfIndex(std::int64_t index);
  std::vector<std::shared_ptr<ZJWaterflowViewCell>>& reusableCellsWithReuseIdentifier(const std::string& identifier);
  bool checkDelegateRespondsToSelector(const std::string& selector) const;
  void onTapGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer);

  void layoutSubviews() override;
  bool touchesShouldCancelInContentView(const std::shared_ptr<UIView>& view) override;

  static void registerMethods(platform::MethodTable<ZJWaterflowView>& t);

 private:
  void _init();
  // The delegate as an object that answers messages by name, when it answers `selector`.
  Id delegateAnswering(const std::string& selector) const;
  void attachTapRecognizer();
  std::int64_t indexOfPath(std::int64_t row, std::int64_t column) const;

  std::int64_t lastCount_ = 0;
  std::shared_ptr<ZJWaterflowViewCell> lastSelectedCell_;
  bool isDynamicColumns_ = false;
  std::weak_ptr<ZJWaterflowViewDataSource> dataSource_;
  std::shared_ptr<UIView> headerView_, footerView_;
  std::int64_t cellMode_ = 0;
  std::map<std::string, std::vector<std::shared_ptr<ZJWaterflowViewCell>>> reusableCellsDictionary_;
  std::map<std::string, std::shared_ptr<ZJWaterflowViewCell>> cellsInUse_;
  std::int64_t numberOfColumns_ = 2;
  double footerTop_ = 0;
  std::vector<std::shared_ptr<NSIndexPath>> indexPaths_;
  std::vector<std::shared_ptr<ZJWaterflowViewColumnData>> columnData_;
  std::shared_ptr<UITapGestureRecognizer> tapGestureRecognizer_;
  ZJWaterflowViewMargins currentMargins_{10.0, 10.0, 10.0, 10.0, 10.0, 10.0};
  bool tapAttached_ = false;
};
