#pragma once
// Table views: rows in sections from a data source, heights and selection through a delegate,
// cells that are reused. A table asks its data source for the number of rows and the delegate for
// every row's height when it loads, but for cells only for the rows whose rectangles meet its
// visible bounds: a scroll brings in cells for the rows it shows, and the cells of rows that
// leave go to the reuse pool (by their reuse identifier; a cell without one is let go), from which
// dequeueReusableCellWithIdentifier hands them out again. A cell set aside keeps nothing of its row
// that the table gave it (selection, highlight, editing). A test or the console taps a row
// (simulateTapRowAtIndexPath).
//
// Editing mode (setEditingAnimated): every row the data source lets edit shows the editing
// control of the style its delegate names (delete by default) at its left, and its content moves
// right; rows cannot be selected meanwhile unless allowsSelectionDuringEditing. A tap on a row's
// control (simulateTapEditingControlAtIndexPath) commits that style for the row through the data
// source (a delete control's tap stands for the tap and its confirmation).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIScrollView.h"

class UITableView;

class NSIndexPath : public NSObject {
  VELNORIA_OBJECT(NSIndexPath, NSObject)
 public:
  NSIndexPath(std::int64_t section, std::int64_t row) : section_(section), row_(row) {}
  static std::shared_ptr<NSIndexPath> indexPathForRowInSection(std::int64_t row, std::int64_t section) {
    return std::make_shared<NSIndexPath>(section, row);
  }
  std::int64_t section() const { return section_; }
  std::int64_t row() const { return row_; }
  // Negative, 0 or positive, by section then row.
  int compare(const NSIndexPath& other) const;
  bool isEqual(const NSObject* other) const override;
  std::size_t hash() const override;
  std::string description() const override;

 private:
  std::int64_t section_, row_;
};

enum UITableViewCellStyle : std::int64_t {
  UITableViewCellStyleDefault = 0,
  UITableViewCellStyleValue1 = 1,
  UITableViewCellStyleValue2 = 2,
  UITableViewCellStyleSubtitle = 3,
};

enum UITableViewCellSelectionStyle : std::int64_t {
  UITableViewCellSelectionStyleNone = 0,
  UITableViewCellSelectionStyleBlue = 1,
  UITableViewCellSelectionStyleGray = 2,
  UITableViewCellSelectionStyleDefault = 3,
};

enum UITableViewCellEditingStyle : std::int64_t {
  UITableViewCellEditingStyleNone = 0,
  UITableViewCellEditingStyleDelete = 1,
  UITableViewCellEditingStyleInsert = 2,
};

enum UITableViewCellAccessoryType : std::int64_t {
  UITableViewCellAccessoryNone = 0,
  UITableViewCellAccessoryDisclosureIndicator = 1,
  UITableViewCellAccessoryDetailDisclosureButton = 2,
  UITableViewCellAccessoryCheckmark = 3,
};

class UITableViewCell : public UIView {
  VELNORIA_OBJECT(UITableViewCell, UIView)
 public:
  // initWithStyle:reuseIdentifier:.
  UITableViewCell(UITableViewCellStyle style = UITableViewCellStyleDefault, std::string reuseIdentifier = {});

  UITableViewCellStyle style() const { return style_; }
  const std::string& reuseIdentifier() const { return reuseIdentifier_; }
  // The view the cell's content goes in; it fills the cell.
  const std::shared_ptr<UIView>& contentView() const { return contentView_; }
  // Made (inside the content view) when first asked for.
  std::shared_ptr<UILabel> textLabel();
  std::shared_ptr<UILabel> detailTextLabel();
  std::shared_ptr<UIImageView> imageView();
  std::shared_ptr<UIView> backgroundView() const { return backgroundView_; }
  void setBackgroundView(std::shared_ptr<UIView> v);
  // Shown behind the content while the cell is selected (and its selection style is not none).
  std::shared_ptr<UIView> selectedBackgroundView() const { return selectedBackgroundView_; }
  void setSelectedBackgroundView(std::shared_ptr<UIView> v);
  UITableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
  void setSelectionStyle(UITableViewCellSelectionStyle s) { selectionStyle_ = s; }
  UITableViewCellAccessoryType accessoryType() const { return accessoryType_; }
  void setAccessoryType(UITableViewCellAccessoryType t) { accessoryType_ = t; }
  std::shared_ptr<UIView> accessoryView() const { return accessoryView_; }
  void setAccessoryView(std::shared_ptr<UIView> v);
  bool isSelected() const { return selected_; }
  void setSelected(bool s) { setSelectedAnimated(s, false); }
  virtual void setSelectedAnimated(bool selected, bool animated);
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool h) { setHighlightedAnimated(h, false); }
  virtual void setHighlightedAnimated(bool highlighted, bool animated);
  // ---- editing (set by the table)
  // How far the content moves right while the cell shows an editing control.
  static constexpr CGFloat kEditingIndent = 38;
  bool isEditing() const { return editing_; }
  void setEditing(bool e) { setEditingAnimated(e, false); }
  virtual void setEditingAnimated(bool editing, bool animated);
  // The style the cell's control shows while editing.
  UITableViewCellEditingStyle editingStyle() const { return editingStyle_; }
  void setEditingStyle(UITableViewCellEditingStyle s);
  // The control at the cell's left while editing with a style other than none, else null.
  std::shared_ptr<UIView> editingControl() const { return editingControl_; }
  // Called when the table hands the cell out again.
  virtual void prepareForReuse() {}

  void layoutSubviews() override;

 protected:
  void describeDetails(std::string& out) const override;
  // Under the content: the platform's grey while selected or highlighted (a selection style
  // other than none, without a selected background view).
  void drawOwnContent(const CGRect& rect) override;
  // Over the content: the accessory of its type (a grey chevron, a checkmark in the tint, a
  // detail button) unless an accessory view stands in, and the table's separator line at the
  // bottom (15 points in from the left).
  void drawOwnContentAboveSubviews(const CGRect& rect) override;

 private:
  void showSelection();
  void showEditingControl();
  UITableViewCellStyle style_;
  std::string reuseIdentifier_;
  std::shared_ptr<UIView> contentView_;
  std::shared_ptr<UILabel> textLabel_, detailTextLabel_;
  std::shared_ptr<UIImageView> imageView_;
  std::shared_ptr<UIView> backgroundView_, selectedBackgroundView_, accessoryView_;
  UITableViewCellSelectionStyle selectionStyle_ = UITableViewCellSelectionStyleDefault;
  UITableViewCellAccessoryType accessoryType_ = UITableViewCellAccessoryNone;
  bool selected_ = false;
  bool highlighted_ = false;
  bool editing_ = false;
  UITableViewCellEditingStyle editingStyle_ = UITableViewCellEditingStyleNone;
  std::shared_ptr<UIView> editingControl_;
};

// The data source's calls: the number of rows and the cells are required.
class UITableViewDataSource {
 public:
  virtual ~UITableViewDataSource() = default;
  virtual std::int64_t numberOfSectionsInTableView(UITableView&) { return 1; }
  virtual std::int64_t tableViewNumberOfRowsInSection(UITableView& tableView, std::int64_t section) = 0;
  virtual std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                                         const std::shared_ptr<NSIndexPath>& ip) = 0;
  // Editing: whether a row takes part (every row unless answered), and a control's tap.
  virtual bool tableViewCanEditRowAtIndexPath(UITableView&, const std::shared_ptr<NSIndexPath>&) { return true; }
  virtual void tableViewCommitEditingStyleForRowAtIndexPath(UITableView&, UITableViewCellEditingStyle,
                                                            const std::shared_ptr<NSIndexPath>&) {}
};

// The delegate's calls; every one is optional.
class UITableViewDelegate : public UIScrollViewDelegate {
 public:
  // The table's row height unless answered.
  virtual CGFloat tableViewHeightForRowAtIndexPath(UITableView& tableView, const std::shared_ptr<NSIndexPath>& ip);
  // The row to select instead (null: none).
  virtual std::shared_ptr<NSIndexPath> tableViewWillSelectRowAtIndexPath(UITableView&,
                                                                        const std::shared_ptr<NSIndexPath>& ip) {
    return ip;
  }
  virtual void tableViewDidSelectRowAtIndexPath(UITableView&, const std::shared_ptr<NSIndexPath>&) {}
  virtual void tableViewDidDeselectRowAtIndexPath(UITableView&, const std::shared_ptr<NSIndexPath>&) {}
  virtual void tableViewWillDisplayCellForRowAtIndexPath(UITableView&, const std::shared_ptr<UITableViewCell>&,
                                                         const std::shared_ptr<NSIndexPath>&) {}
  // The view above a section's rows (none unless answered) and the height it takes (0 unless
  // answered).
  virtual std::shared_ptr<UIView> tableViewViewForHeaderInSection(UITableView&, std::int64_t /*section*/) {
    return nullptr;
  }
  virtual CGFloat tableViewHeightForHeaderInSection(UITableView&, std::int64_t /*section*/) { return 0; }
  // The control a row shows in editing mode.
  virtual UITableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(UITableView&,
                                                                            const std::shared_ptr<NSIndexPath>&) {
    return UITableViewCellEditingStyleDelete;
  }
};

enum UITableViewStyle : std::int64_t { UITableViewStylePlain = 0, UITableViewStyleGrouped = 1 };
enum UITableViewCellSeparatorStyle : std::int64_t {
  UITableViewCellSeparatorStyleNone = 0,
  UITableViewCellSeparatorStyleSingleLine = 1,
};
enum UITableViewRowAnimation : std::int64_t {
  UITableViewRowAnimationFade = 0,
  UITableViewRowAnimationRight = 1,
  UITableViewRowAnimationLeft = 2,
  UITableViewRowAnimationTop = 3,
  UITableViewRowAnimationBottom = 4,
  UITableViewRowAnimationNone = 5,
  UITableViewRowAnimationMiddle = 6,
  UITableViewRowAnimationAutomatic = 100,
};

enum UITableViewScrollPosition : std::int64_t {
  UITableViewScrollPositionNone = 0,
  UITableViewScrollPositionTop = 1,
  UITableViewScrollPositionMiddle = 2,
  UITableViewScrollPositionBottom = 3,
};

class UITableView : public UIScrollView {
  VELNORIA_OBJECT(UITableView, UIScrollView)
 public:
  static constexpr CGFloat kDefaultRowHeight = 44;
  // Rows beyond this many in one section are not made (a data source's bad count cannot run away).
  static constexpr std::int64_t kMaxRowsPerSection = 100000;

  // White, as the platform's tables are, until given another background colour.
  explicit UITableView(const CGRect& frame = CGRectZero, UITableViewStyle style = UITableViewStylePlain);
  UITableViewStyle style() const { return style_; }

  // Neither is kept. The delegate is also the scroll view's delegate.
  std::shared_ptr<UITableViewDataSource> dataSource() const { return dataSource_.lock(); }
  void setDataSource(const std::shared_ptr<UITableViewDataSource>& ds) {
    dataSource_ = ds;
    setNeedsLayout();
  }
  std::shared_ptr<UITableViewDelegate> delegate() const { return tableDelegate_.lock(); }
  void setDelegate(const std::shared_ptr<UITableViewDelegate>& d);

  CGFloat rowHeight() const { return rowHeight_; }
  void setRowHeight(CGFloat h) { rowHeight_ = h; }
  UITableViewCellSeparatorStyle separatorStyle() const { return separatorStyle_; }
  void setSeparatorStyle(UITableViewCellSeparatorStyle s) { separatorStyle_ = s; }
  std::shared_ptr<UIColor> separatorColor() const { return separatorColor_; }
  void setSeparatorColor(std::shared_ptr<UIColor> c) { separatorColor_ = std::move(c); }
  bool allowsSelection() const { return allowsSelection_; }
  void setAllowsSelection(bool a) { allowsSelection_ = a; }
  std::shared_ptr<UIView> tableHeaderView() const { return headerView_; }
  void setTableHeaderView(std::shared_ptr<UIView> v);
  std::shared_ptr<UIView> tableFooterView() const { return footerView_; }
  void setTableFooterView(std::shared_ptr<UIView> v);

  // Asks the data source again for the counts, the delegate for the heights and headers, and the
  // data source for the cells of the rows on screen. A table loads itself on its first layout when
  // nobody reloaded it.
  void reloadData();
  std::int64_t numberOfSections() const { return static_cast<std::int64_t>(sections_.size()); }
  std::int64_t numberOfRowsInSection(std::int64_t section) const;
  // Asks the delegate again for those rows' heights and the data source for their cells where
  // they are on screen (rows that do not exist are skipped), or for every row of those sections.
  // Headless: the animation is only recorded.
  void reloadRowsAtIndexPathsWithRowAnimation(const std::vector<std::shared_ptr<NSIndexPath>>& indexPaths,
                                              UITableViewRowAnimation animation);
  void reloadSectionsWithRowAnimation(const std::vector<std::int64_t>& sections, UITableViewRowAnimation animation);
  // The animation of the last row or section reload (tests).
  UITableViewRowAnimation lastReloadAnimation() const { return lastReloadAnimation_; }
  // The cell of the row while the row is on screen (its rectangle meets the visible bounds), else
  // null. Like visibleCells, it first brings the cells up to the bounds (a scroll since the last
  // layout asks the data source for the rows it brought in).
  std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(const std::shared_ptr<NSIndexPath>& ip);
  // The cells of the rows on screen, in order.
  std::vector<std::shared_ptr<UITableViewCell>> visibleCells();
  // The row a cell shows while it is on screen, else null.
  std::shared_ptr<NSIndexPath> indexPathForCell(const std::shared_ptr<UITableViewCell>& cell) const;
  CGRect rectForRowAtIndexPath(const std::shared_ptr<NSIndexPath>& ip) const;
  // The section's header view as the last reload placed it (null: none), and the rectangle its
  // header takes (zero for a section that does not exist).
  std::shared_ptr<UIView> headerViewForSection(std::int64_t section) const;
  CGRect rectForHeaderInSection(std::int64_t section) const;
  // A cell set aside with that identifier (prepared for reuse), or null.
  std::shared_ptr<UITableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);

  // Scrolls the row to the top, middle or bottom of the view (none: the least that shows it),
  // staying within the content; nothing for a row that does not exist.
  void scrollToRowAtIndexPathAtScrollPositionAnimated(const std::shared_ptr<NSIndexPath>& ip,
                                                      UITableViewScrollPosition position, bool animated);

  std::shared_ptr<NSIndexPath> indexPathForSelectedRow() const { return selected_; }
  // Selects without telling the delegate, as the platform does.
  void selectRowAtIndexPathAnimatedScrollPosition(const std::shared_ptr<NSIndexPath>& ip, bool animated,
                                                  UITableViewScrollPosition position);
  void deselectRowAtIndexPathAnimated(const std::shared_ptr<NSIndexPath>& ip, bool animated);
  // A tap on a row: the delegate may redirect or refuse it (willSelect), the row is selected and
  // the delegate told (didDeselect of the old row, didSelect of the new). False when selection is
  // off, the table cannot take touches, or the row does not exist.
  bool simulateTapRowAtIndexPath(const std::shared_ptr<NSIndexPath>& ip);

  // ---- editing mode
  bool isEditing() const { return editing_; }
  void setEditing(bool e) { setEditingAnimated(e, false); }
  // The cell of every row on screen shows or hides its editing control (the style asked of the
  // delegate); rows that come on screen later get theirs as they come.
  virtual void setEditingAnimated(bool editing, bool animated);
  bool allowsSelectionDuringEditing() const { return allowsSelectionDuringEditing_; }
  void setAllowsSelectionDuringEditing(bool a) { allowsSelectionDuringEditing_ = a; }
  // A tap on the row's editing control: the data source commits the row's style. False outside
  // editing mode, for a row without a control, or when the table cannot take touches.
  bool simulateTapEditingControlAtIndexPath(const std::shared_ptr<NSIndexPath>& ip);

  void layoutSubviews() override;

 private:
  // A section's geometry: its header and its rows' tops below the header, computed when it loads.
  struct Section {
    std::shared_ptr<UIView> headerView;
    CGFloat headerHeight = 0;
    CGFloat top = 0;  // where the header begins, in content coordinates
    // The top of each row below the header, then the bottom of the last: rows + 1 entries.
    std::vector<CGFloat> rowTops{0};
    std::int64_t rows() const { return static_cast<std::int64_t>(rowTops.size()) - 1; }
  };
  // A row on screen and its cell (null when the data source gave none).
  struct Shown {
    std::shared_ptr<NSIndexPath> indexPath;
    std::shared_ptr<UITableViewCell> cell;
  };
  using RowKey = std::pair<std::int64_t, std::int64_t>;  // section, row

  bool hasRow(const NSIndexPath& ip) const;
  CGRect frameOfRow(std::int64_t section, std::int64_t row) const;
  // Asks the data source and the delegate for a section's rows, heights and header.
  Section loadSection(std::int64_t section);
  void dropHeader(Section& section);
  // The row heights of a section from its row `from` on, asked of the delegate.
  void measureRows(std::int64_t section, std::int64_t from);
  // Places the table's header and footer and the sections' headers, and sizes the content.
  void placeSections();
  // Gives the rows whose rectangles meet the visible bounds their cells (asking the data source
  // for the rows that came in) and sets aside the cells of the rows that left.
  void showVisibleRows();
  // One walk of showVisibleRows: false when a reload or a scroll during it calls for another.
  bool showRowsInBounds();
  // Sets aside the cells of the rows on screen for which `leaves` answers true.
  void setAsideShown(const std::function<bool(const RowKey&)>& leaves);
  std::shared_ptr<UITableViewCell> makeCell(const std::shared_ptr<NSIndexPath>& ip);
  // Puts a new cell into the view tree in the order of the rows, under the headers and footer.
  void insertCell(const RowKey& key, const std::shared_ptr<UITableViewCell>& cell);
  // The cell leaves the table: without its selection, highlight and editing, into the reuse pool.
  void setAside(const std::shared_ptr<UITableViewCell>& cell);
  std::shared_ptr<UITableViewCell> shownCell(const std::shared_ptr<NSIndexPath>& ip) const;
  // Gives the row's cell the editing state and style of the table.
  void applyEditing(const Shown& row);

  UITableViewStyle style_;
  std::weak_ptr<UITableViewDataSource> dataSource_;
  std::weak_ptr<UITableViewDelegate> tableDelegate_;
  CGFloat rowHeight_ = kDefaultRowHeight;
  UITableViewCellSeparatorStyle separatorStyle_ = UITableViewCellSeparatorStyleSingleLine;
  std::shared_ptr<UIColor> separatorColor_;
  bool allowsSelection_ = true;
  std::shared_ptr<UIView> headerView_, footerView_;
  std::vector<Section> sections_;
  std::map<RowKey, Shown> shown_;  // the rows on screen, in order
  bool showingRows_ = false;      // inside showVisibleRows
  std::uint64_t generation_ = 0;  // counts the reloads
  std::map<std::string, std::vector<std::shared_ptr<UITableViewCell>>> reusePool_;
  std::shared_ptr<NSIndexPath> selected_;
  bool loaded_ = false;
  bool editing_ = false;
  bool allowsSelectionDuringEditing_ = false;
  UITableViewRowAnimation lastReloadAnimation_ = UITableViewRowAnimationNone;
};
