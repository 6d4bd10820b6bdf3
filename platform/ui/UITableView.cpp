/*
 * Lays out a scrolling list of sections and keeps cells only for rows that meet the visible
 * bounds. A reload takes counts from the data source and heights from the delegate, and stores the
 * heights as running tops per section. placeSections stacks everything from those, and
 * showVisibleRows then makes or drops cells, so the placing comes first. Cells that leave shown_
 * pass through setAside into reusePool_, where a dequeue finds them. The data source may reload or
 * scroll the table while it makes a cell, so a walk over the rows compares generation_ and the
 * bounds with those it began with.
 */
#include "platform/ui/UITableView.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/CGContext.h"

// ---- index path

int NSIndexPath::compare(const NSIndexPath& o) const {
  // The section decides first: {0, 9} comes before {1, 0}.
  if (section_ != o.section_) return section_ < o.section_ ? -1 : 1;
  if (row_ != o.row_) return row_ < o.row_ ? -1 : 1;
  return 0;
}

bool NSIndexPath::isEqual(const NSObject* other) const {
  auto* o = dynamic_cast<const NSIndexPath*>(other);
  return o && o->section_ == section_ && o->row_ == row_;
}

// Built from the two fields that isEqual compares, so equal paths hash alike; {1, 2} gives
// 1000005.
std::size_t NSIndexPath::hash() const { return static_cast<std::size_t>(section_ * 1000003 + row_); }

std::string NSIndexPath::description() const {
  return "{" + std::to_string(section_) + ", " + std::to_string(row_) + "}";
}

// ---- cell

UITableViewCell::UITableViewCell(UITableViewCellStyle style, std::string reuseIdentifier)
    : UIView(CGRectMake(0, 0, 320, UITableView::kDefaultRowHeight)),
      style_(style),
      reuseIdentifier_(std::move(reuseIdentifier)),
      contentView_(std::make_shared<UIView>(CGRectMake(0, 0, 320, UITableView::kDefaultRowHeight))) {
  addSubview(contentView_);
}

// The label is made at the first request, so a cell that never uses it carries none. It has no
// useful frame until the layout asked for here has run.
std::shared_ptr<UILabel> UITableViewCell::textLabel() {
  if (!textLabel_) {
    textLabel_ = std::make_shared<UILabel>();
    contentView_->addSubview(textLabel_);
    setNeedsLayout();
  }
  return textLabel_;
}

std::shared_ptr<UILabel> UITableViewCell::detailTextLabel() {
  if (style_ == UITableViewCellStyleDefault) return nullptr;  // the default style has none
  if (!detailTextLabel_) {
    detailTextLabel_ = std::make_shared<UILabel>();
    detailTextLabel_->setFont(UIFont::systemFontOfSize(style_ == UITableViewCellStyleSubtitle ? 12 : 17));
    contentView_->addSubview(detailTextLabel_);
    setNeedsLayout();
  }
  return detailTextLabel_;
}

std::shared_ptr<UIImageView> UITableViewCell::imageView() {
  if (!imageView_) {
    imageView_ = std::make_shared<UIImageView>();
    contentView_->addSubview(imageView_);
    setNeedsLayout();
  }
  return imageView_;
}

void UITableViewCell::setBackgroundView(std::shared_ptr<UIView> v) {
  if (backgroundView_) backgroundView_->removeFromSuperview();
  backgroundView_ = std::move(v);
  // Index 0 puts it behind the content view and behind a selected background already showing.
  if (backgroundView_) insertSubviewAtIndex(backgroundView_, 0);
  setNeedsLayout();
}

void UITableViewCell::setSelectedBackgroundView(std::shared_ptr<UIView> v) {
  if (selectedBackgroundView_) selectedBackgroundView_->removeFromSuperview();
  selectedBackgroundView_ = std::move(v);
  // Puts the new view in only if the cell is selected or highlighted now; otherwise it waits for
  // the next change of state.
  showSelection();
}

void UITableViewCell::setAccessoryView(std::shared_ptr<UIView> v) {
  replaceSubviewSlot(accessoryView_, std::move(v));
  setNeedsLayout();
}

// Compares what should show with what is in the cell, so calling it again in the same state
// changes nothing. The selected background is a subview only while it shows.
void UITableViewCell::showSelection() {
  if (!selectedBackgroundView_) return;
  const bool show = (selected_ || highlighted_) && selectionStyle_ != UITableViewCellSelectionStyleNone;
  if (show && !isDirectSubview(selectedBackgroundView_)) {
    // Behind the content, above the plain background.
    selectedBackgroundView_->setFrame(bounds());
    if (isDirectSubview(backgroundView_))
      insertSubviewAboveSubview(selectedBackgroundView_, backgroundView_);
    else
      insertSubviewAtIndex(selectedBackgroundView_, 0);
  } else if (!show && isDirectSubview(selectedBackgroundView_)) {
    selectedBackgroundView_->removeFromSuperview();
  }
}

void UITableViewCell::setSelectedAnimated(bool selected, bool) {
  selected_ = selected;
  showSelection();
}

void UITableViewCell::setHighlightedAnimated(bool highlighted, bool) {
  highlighted_ = highlighted;
  showSelection();
}

// Takes room from the full width step by step: the editing control on the left, then the accessory
// on the right, and the content view gets what remains. The labels and the image are then placed
// in the content view's own coordinates, so they need no correction for the editing indent.
void UITableViewCell::layoutSubviews() {
  CGRect b = bounds();
  CGRect content = b;
  if (editingControl_) {
    editingControl_->setFrame(CGRectMake(0, 0, kEditingIndent, b.size.height));
    content.origin.x = kEditingIndent;
    b.size.width = std::max<CGFloat>(0, b.size.width - kEditingIndent);
    content.size.width = b.size.width;
  }
  // In a cell of 320 by 44, a 20 by 20 accessory view lands at x = 320 - 15 - 20 = 285, y = 12,
  // and the content is left 320 - 30 - 20 = 270 wide.
  if (accessoryView_) {
    CGSize s = accessoryView_->frame().size;
    accessoryView_->setFrame(CGRectMake(content.origin.x + b.size.width - 15 - s.width, (b.size.height - s.height) / 2,
                                        s.width, s.height));
    content.size.width = std::max<CGFloat>(0, b.size.width - 30 - s.width);
  } else if (accessoryType_ != UITableViewCellAccessoryNone) {
    // The built-in marks are drawn and not views, so here only their room is kept free: 287 of 320
    // points remain.
    content.size.width = std::max<CGFloat>(0, b.size.width - 33);
  }
  contentView_->setFrame(content);
  // Both backgrounds cover the whole cell, the editing and accessory strips included.
  if (backgroundView_) backgroundView_->setFrame(bounds());
  if (selectedBackgroundView_) selectedBackgroundView_->setFrame(bounds());
  // The standard styles place the image, then the text, 15 points in.
  CGFloat x = 15;
  // An image 30 wide moves the text from 15 to 15 + 30 + 15 = 60; an image view without an image
  // takes no room.
  if (imageView_ && imageView_->image()) {
    CGSize s = imageView_->image()->size();
    imageView_->setFrame(CGRectMake(x, (content.size.height - s.height) / 2, s.width, s.height));
    x += s.width + 15;
  }
  const CGFloat width = std::max<CGFloat>(0, content.size.width - x - 15);
  // The two lines are centred as one block: heights of 20 and 15 in a content 44 high start at 4.5
  // and 24.5.
  if (textLabel_ && detailTextLabel_ && style_ == UITableViewCellStyleSubtitle) {
    CGFloat h1 = textLabel_->sizeThatFits(CGSizeZero).height, h2 = detailTextLabel_->sizeThatFits(CGSizeZero).height;
    CGFloat top = (content.size.height - h1 - h2) / 2;
    textLabel_->setFrame(CGRectMake(x, top, width, h1));
    detailTextLabel_->setFrame(CGRectMake(x, top + h1, width, h2));
  } else {
    if (textLabel_) textLabel_->setFrame(CGRectMake(x, 0, width, content.size.height));
    if (detailTextLabel_) {
      // In the other styles the detail takes its natural width and ends 15 points from the
      // content's right edge.
      CGFloat w = detailTextLabel_->sizeThatFits(CGSizeZero).width;
      detailTextLabel_->setFrame(CGRectMake(content.size.width - 15 - w, 0, w, content.size.height));
    }
  }
}

void UITableViewCell::describeDetails(std::string& out) const {
  if (textLabel_ && !textLabel_->text().empty()) out += "; text = " + UIDescriptionQuote(textLabel_->text());
  if (selected_) out += "; selected";
  if (highlighted_) out += "; highlighted";
  if (editingControl_) out += editingStyle_ == UITableViewCellEditingStyleInsert ? "; editing (insert)" : "; editing (delete)";
}

// ---- delegate default

CGFloat UITableViewDelegate::tableViewHeightForRowAtIndexPath(UITableView& tableView,
                                                              const std::shared_ptr<NSIndexPath>&) {
  return tableView.rowHeight();
}

// ---- table

UITableView::UITableView(const CGRect& frame, UITableViewStyle style) : UIScrollView(frame), style_(style) {
  // The platform's tables are white unless given a background of their own.
  UIView::setBackgroundColor(UIColor::whiteColor());
  // A list springs back from a drag up or down however few its rows, as the handset's lists do.
  setAlwaysBounceVertical(true);
}

// The delegate is kept here for the row calls and in the base for the scroll calls; both must be
// set together, or the two kinds would reach different objects.
void UITableView::setDelegate(const std::shared_ptr<UITableViewDelegate>& d) {
  tableDelegate_ = d;
  UIScrollView::setDelegate(d);
}

void UITableView::setTableHeaderView(std::shared_ptr<UIView> v) {
  replaceSubviewSlot(headerView_, std::move(v));
  // A header view of another height moves every section, so the tops are worked out again before
  // the visible rows are looked up. Before the first load there are no sections, and
  // showVisibleRows returns at once.
  placeSections();
  showVisibleRows();
}

void UITableView::setTableFooterView(std::shared_ptr<UIView> v) {
  replaceSubviewSlot(footerView_, std::move(v));
  placeSections();
  showVisibleRows();
}

std::int64_t UITableView::numberOfRowsInSection(std::int64_t section) const {
  // Answering 0 for a section out of range is also what lets hasRow refuse such a path.
  if (section < 0 || section >= numberOfSections()) return 0;
  return sections_[static_cast<std::size_t>(section)].rows();
}

bool UITableView::hasRow(const NSIndexPath& ip) const {
  return ip.row() >= 0 && ip.row() < numberOfRowsInSection(ip.section());
}

// The row must exist; nothing is checked here. A section of n rows has n + 1 tops, counted from
// the end of its header: heights of 44 and 60 give 0, 44, 104, so row 1 starts at 44 and is 104 -
// 44 = 60 high.
CGRect UITableView::frameOfRow(std::int64_t section, std::int64_t row) const {
  const Section& s = sections_[static_cast<std::size_t>(section)];
  const auto r = static_cast<std::size_t>(row);
  return CGRectMake(0, s.top + s.headerHeight + s.rowTops[r], bounds().size.width, s.rowTops[r + 1] - s.rowTops[r]);
}

void UITableView::reloadData() {
  auto keep = self();
  // Set before any outside code runs, so that a layout during the calls below does not start
  // another load.
  loaded_ = true;
  // Tells a walk over the visible rows that is under way that its list is out of date.
  ++generation_;
  // Emptied before the shown cells are set aside, so the pool then holds only cells that were just
  // on screen, ready for the new rows.
  reusePool_.clear();
  setAsideShown([](const RowKey&) { return true; });
  for (auto& s : sections_) dropHeader(s);
  sections_.clear();
  if (auto ds = dataSource_.lock()) {
    // A negative count becomes 0 and a huge one is cut to the limit, before anything is sized by
    // it. All row counts are asked for before the delegate is asked about headers and heights.
    const std::int64_t count = std::clamp<std::int64_t>(ds->numberOfSectionsInTableView(*this), 0, kMaxRowsPerSection);
    std::vector<std::int64_t> rows;
    for (std::int64_t s = 0; s < count; ++s)
      rows.push_back(std::clamp<std::int64_t>(ds->tableViewNumberOfRowsInSection(*this, s), 0, kMaxRowsPerSection));
    for (std::int64_t s = 0; s < count; ++s) {
      sections_.push_back(loadSection(s));
      // One top more than there are rows; the last one becomes the height of all the section's
      // rows.
      sections_.back().rowTops.resize(static_cast<std::size_t>(rows[static_cast<std::size_t>(s)]) + 1);
      measureRows(s, 0);
    }
  }
  // The selection is kept by position, not by content: after a reload it marks whichever row now
  // has that path.
  if (selected_ && !hasRow(*selected_)) selected_.reset();
  placeSections();
  showVisibleRows();
}

UITableView::Section UITableView::loadSection(std::int64_t section) {
  Section s;
  if (auto d = tableDelegate_.lock()) {
    s.headerHeight = std::max<CGFloat>(0, d->tableViewHeightForHeaderInSection(*this, section));
    s.headerView = d->tableViewViewForHeaderInSection(*this, section);
  }
  return s;
}

// Fills in the tops below the given row. The top of that row itself must already be right, since
// each later one adds to it; the heights of the rows above are not asked for again.
void UITableView::measureRows(std::int64_t section, std::int64_t from) {
  auto d = tableDelegate_.lock();
  auto& tops = sections_[static_cast<std::size_t>(section)].rowTops;
  for (std::size_t r = static_cast<std::size_t>(from); r + 1 < tops.size(); ++r) {
    const CGFloat h = d ? d->tableViewHeightForRowAtIndexPath(*this, NSIndexPath::indexPathForRowInSection(
                                                                          static_cast<std::int64_t>(r), section))
                        : rowHeight_;
    // A height that is not a size (negative, NaN, infinite) takes no room.
    tops[r + 1] = tops[r] + (std::isfinite(h) && h > 0 ? h : 0);
  }
}

void UITableView::dropHeader(Section& s) {
  // A header view that has since been put into another view is left there.
  if (s.headerView && isDirectSubview(s.headerView)) s.headerView->removeFromSuperview();
  s.headerView.reset();
}

// Stacks the table header, the sections and the footer from 0 down. With a table header 50 high, a
// first section with a 28-point header and two rows of 44 has its top at 50, its rows from 78, and
// the next section at 166. The final sum becomes the content height, which sets how far the table
// scrolls.
void UITableView::placeSections() {
  const CGFloat width = bounds().size.width;
  CGFloat y = 0;
  if (headerView_) {
    CGRect f = headerView_->frame();
    headerView_->setFrame(CGRectMake(0, 0, width, f.size.height));
    y += f.size.height;
  }
  for (auto& s : sections_) {
    s.top = y;
    if (s.headerView) {
      s.headerView->setFrame(CGRectMake(0, y, width, s.headerHeight));
      if (!isDirectSubview(s.headerView)) addSubview(s.headerView);
    }
    y += s.headerHeight + s.rowTops.back();
  }
  if (footerView_) {
    CGRect f = footerView_->frame();
    footerView_->setFrame(CGRectMake(0, y, width, f.size.height));
    y += f.size.height;
  }
  setContentSize(CGSizeMake(width, y));
}

void UITableView::layoutSubviews() {
  // The first layout loads the data, so a new table fills itself without a call to reloadData.
  if (!loaded_) return reloadData();
  placeSections();
  showVisibleRows();
}

// Brings the shown cells in line with the visible bounds. At most three walks are made, so a data
// source that reloads the table for every cell cannot hold it here forever.
void UITableView::showVisibleRows() {
  // A data source that asks for visible cells while it makes one comes back here; the flag turns
  // that call away, and it gets the cells shown so far.
  if (!loaded_ || showingRows_) return;
  auto keep = self();
  showingRows_ = true;
  // A data source that reloads or scrolls the table while it gives a cell starts the walk again.
  for (int pass = 0; pass < 3; ++pass)
    if (showRowsInBounds()) break;
  showingRows_ = false;
}

// Makes one walk, and returns false when the rows or the bounds changed on the way, so that the
// caller tries again.
bool UITableView::showRowsInBounds() {
  const std::uint64_t generation = generation_;
  const CGRect seen = bounds();
  // The rows whose rectangles meet the visible bounds, section by section: found by their tops.
  std::vector<RowKey> wanted;
  // A table without width wants no rows, so all cells shown are set aside below.
  if (seen.size.width > 0) {
    for (std::size_t s = 0; s < sections_.size(); ++s) {
      const Section& sec = sections_[s];
      const CGFloat rowsTop = sec.top + sec.headerHeight;
      // Skips a section whose rows lie wholly below or above the visible part; rowTops.back() is
      // the height of its rows.
      if (rowsTop >= CGRectGetMaxY(seen) || rowsTop + sec.rowTops.back() <= seen.origin.y) continue;
      // From the first row whose bottom lies below the top edge to the last whose top lies above
      // the bottom edge.
      const auto first = std::upper_bound(sec.rowTops.begin() + 1, sec.rowTops.end(), seen.origin.y - rowsTop) -
                         (sec.rowTops.begin() + 1);
      // With four rows of 44 and a visible part from 50 to 140, the first bottom past 50 is row
      // 1's 88, and no top reaches 140, so the end is 4: rows 1, 2 and 3 are wanted. A row that
      // only touches an edge is left out.
      const auto end = std::lower_bound(sec.rowTops.begin(), sec.rowTops.end() - 1, CGRectGetMaxY(seen) - rowsTop) -
                       sec.rowTops.begin();
      // The keys are added by section and then by row, which is the sorted order the binary search
      // below depends on.
      for (auto r = first; r < end; ++r) wanted.emplace_back(static_cast<std::int64_t>(s), r);
    }
  }
  // The cells of the rows that left go first, so that the rows coming in can have them again.
  setAsideShown([&](const RowKey& key) { return !std::binary_search(wanted.begin(), wanted.end(), key); });
  auto d = tableDelegate_.lock();
  for (const RowKey& key : wanted) {
    auto it = shown_.find(key);
    // A row already shown keeps its cell and just gets its frame again, as heights above it may
    // have changed. A row whose data source gave no cell is found here too, so it is not asked for
    // again.
    if (it != shown_.end()) {
      if (it->second.cell) it->second.cell->setFrame(frameOfRow(key.first, key.second));
      continue;
    }
    auto ip = NSIndexPath::indexPathForRowInSection(key.second, key.first);
    auto cell = makeCell(ip);
    // The data source has just run. If it reloaded or scrolled the table, the wanted rows no
    // longer hold, and the new cell goes to the pool instead of to a row.
    if (generation_ != generation || bounds() != seen) {
      setAside(cell);
      return false;
    }
    it = shown_.emplace(key, Shown{ip, cell}).first;
    if (!cell) continue;
    cell->setFrame(frameOfRow(key.first, key.second));
    insertCell(key, cell);
    applyEditing(it->second);
    // setAside cleared the cell's selection, so it is put back from selected_ whenever the row
    // comes into view.
    cell->setSelected(selected_ && selected_->isEqual(ip.get()));
    // Told after the frame, editing state and selection are set, so what the delegate changes on
    // the cell is not overwritten by them.
    if (d) d->tableViewWillDisplayCellForRowAtIndexPath(*this, cell, ip);
  }
  // The pool keeps no more cells of a kind than the screen shows: what a scroll of a screen needs.
  for (auto& [identifier, cells] : reusePool_)
    if (cells.size() > shown_.size()) cells.resize(shown_.size());
  // Catches a reload or scroll made by the delegate for the last row, after which no further cell
  // is made to reveal it.
  return generation_ == generation && bounds() == seen;
}

std::shared_ptr<UITableViewCell> UITableView::makeCell(const std::shared_ptr<NSIndexPath>& ip) {
  auto ds = dataSource_.lock();
  return ds ? ds->tableViewCellForRowAtIndexPath(*this, ip) : nullptr;
}

void UITableView::insertCell(const RowKey& key, const std::shared_ptr<UITableViewCell>& cell) {
  // Below the cell of the next row on screen, else above the previous row's, else at the bottom
  // (above the table's header view): rows in their order, under the headers and the footer.
  auto next = shown_.upper_bound(key);
  // A data source may give one cell for two rows, so the cell itself is never taken as its own
  // neighbour.
  for (; next != shown_.end(); ++next)
    if (next->second.cell && next->second.cell != cell && isDirectSubview(next->second.cell))
      return insertSubviewBelowSubview(cell, next->second.cell);
  // Steps back before it looks, so the search begins with the row before this one.
  for (auto prev = shown_.lower_bound(key); prev != shown_.begin();) {
    --prev;
    if (prev->second.cell && prev->second.cell != cell && isDirectSubview(prev->second.cell))
      return insertSubviewAboveSubview(cell, prev->second.cell);
  }
  if (headerView_ && isDirectSubview(headerView_)) insertSubviewAboveSubview(cell, headerView_);
  else insertSubviewAtIndex(cell, 0);
}

void UITableView::setAsideShown(const std::function<bool(const RowKey&)>& leaves) {
  for (auto it = shown_.begin(); it != shown_.end();) {
    if (!leaves(it->first)) {
      ++it;
      continue;
    }
    // The cell is taken out and its entry erased before setAside runs, so calls that reach the
    // table from there find the row already gone.
    auto cell = std::move(it->second.cell);
    it = shown_.erase(it);
    setAside(cell);
  }
}

// Takes a cell off the table and clears its state, so that no selection, highlight or editing
// control follows it to another row.
void UITableView::setAside(const std::shared_ptr<UITableViewCell>& cell) {
  if (!cell) return;
  if (isDirectSubview(cell)) cell->removeFromSuperview();
  cell->setSelected(false);
  cell->setHighlighted(false);
  cell->setEditing(false);
  // A cell the data source will not ask for by name is let go; so is one it gave twice.
  if (cell->reuseIdentifier().empty()) return;
  auto& pool = reusePool_[cell->reuseIdentifier()];
  // Pooled twice, the cell could be dequeued for two rows at once.
  if (std::find(pool.begin(), pool.end(), cell) == pool.end()) pool.push_back(cell);
}

std::shared_ptr<UIView> UITableView::headerViewForSection(std::int64_t section) const {
  if (section < 0 || section >= numberOfSections()) return nullptr;
  return sections_[static_cast<std::size_t>(section)].headerView;
}

CGRect UITableView::rectForHeaderInSection(std::int64_t section) const {
  if (section < 0 || section >= numberOfSections()) return CGRectZero;
  const Section& s = sections_[static_cast<std::size_t>(section)];
  return CGRectMake(0, s.top, bounds().size.width, s.headerHeight);
}

// Renews the cells and heights of the given rows. The row counts are not asked for again, so this
// suits changed rows, not added or removed ones; null paths and paths to no row are passed over.
void UITableView::reloadRowsAtIndexPathsWithRowAnimation(const std::vector<std::shared_ptr<NSIndexPath>>& indexPaths,
                                                         UITableViewRowAnimation animation) {
  auto keep = self();
  lastReloadAnimation_ = animation;
  if (!loaded_) return reloadData();
  ++generation_;
  std::vector<RowKey> reloaded;
  for (const auto& ip : indexPaths)
    if (ip && hasRow(*ip)) reloaded.emplace_back(ip->section(), ip->row());
  // Sorting puts the lowest reloaded row of each section first, and measuring from there covers
  // the others. For {0, 5}, {0, 2} and {1, 3}, section 0 is measured from row 2 and section 1 from
  // row 3. The binary search below needs the order as well.
  std::sort(reloaded.begin(), reloaded.end());
  reloaded.erase(std::unique(reloaded.begin(), reloaded.end()), reloaded.end());
  // Their heights again (each section's rows below a reloaded one move), and their cells anew.
  for (std::size_t i = 0; i < reloaded.size(); ++i)
    if (i == 0 || reloaded[i].first != reloaded[i - 1].first) measureRows(reloaded[i].first, reloaded[i].second);
  // The cells go even though their rows stay, so that showVisibleRows asks the data source for
  // them anew.
  setAsideShown([&](const RowKey& key) { return std::binary_search(reloaded.begin(), reloaded.end(), key); });
  placeSections();
  showVisibleRows();
}

void UITableView::reloadSectionsWithRowAnimation(const std::vector<std::int64_t>& sections,
                                                 UITableViewRowAnimation animation) {
  auto keep = self();
  lastReloadAnimation_ = animation;
  if (!loaded_) return reloadData();
  ++generation_;
  auto ds = dataSource_.lock();
  for (std::int64_t section : sections) {
    if (section < 0 || section >= numberOfSections()) continue;
    // The section's cells leave while their keys still fit the old rows; all of them are made
    // again for the new count.
    setAsideShown([&](const RowKey& key) { return key.first == section; });
    const std::int64_t count =
        ds ? std::clamp<std::int64_t>(ds->tableViewNumberOfRowsInSection(*this, section), 0, kMaxRowsPerSection) : 0;
    Section& s = sections_[static_cast<std::size_t>(section)];
    // The old header view must leave the table before its record is overwritten, or it would stay
    // on screen with nothing pointing to it.
    dropHeader(s);
    s = loadSection(section);
    s.rowTops.resize(static_cast<std::size_t>(count) + 1);
    measureRows(section, 0);
  }
  if (selected_ && !hasRow(*selected_)) selected_.reset();
  placeSections();
  showVisibleRows();
}

// Null for a null path, for a row out of view and for a row without a cell; callers can pass an
// empty selected_ as it is.
std::shared_ptr<UITableViewCell> UITableView::shownCell(const std::shared_ptr<NSIndexPath>& ip) const {
  if (!ip) return nullptr;
  auto it = shown_.find({ip->section(), ip->row()});
  return it == shown_.end() ? nullptr : it->second.cell;
}

std::shared_ptr<UITableViewCell> UITableView::cellForRowAtIndexPath(const std::shared_ptr<NSIndexPath>& ip) {
  // Catches up with a scroll that no layout has followed yet, so a row just come into view has its
  // cell.
  showVisibleRows();
  return shownCell(ip);
}

std::vector<std::shared_ptr<UITableViewCell>> UITableView::visibleCells() {
  showVisibleRows();
  std::vector<std::shared_ptr<UITableViewCell>> out;
  // shown_ is ordered by section and row, so the cells come out from top to bottom.
  for (const auto& [key, row] : shown_)
    if (row.cell) out.push_back(row.cell);
  return out;
}

std::shared_ptr<NSIndexPath> UITableView::indexPathForCell(const std::shared_ptr<UITableViewCell>& cell) const {
  if (!cell) return nullptr;
  for (const auto& [key, row] : shown_)
    if (row.cell == cell) return row.indexPath;
  return nullptr;
}

CGRect UITableView::rectForRowAtIndexPath(const std::shared_ptr<NSIndexPath>& ip) const {
  return ip && hasRow(*ip) ? frameOfRow(ip->section(), ip->row()) : CGRectZero;
}

// Hands out the cell pooled last and removes it from the pool, so it cannot be given twice. Null
// tells the data source to make a new one.
std::shared_ptr<UITableViewCell> UITableView::dequeueReusableCellWithIdentifier(const std::string& identifier) {
  auto it = reusePool_.find(identifier);
  if (it == reusePool_.end() || it->second.empty()) return nullptr;
  auto cell = it->second.back();
  it->second.pop_back();
  cell->prepareForReuse();
  return cell;
}

// Selects without telling the delegate; only a tap does that. A null path or one to no row clears
// the selection. The old cell is unmarked first, so selecting the same row again leaves it marked.
void UITableView::selectRowAtIndexPathAnimatedScrollPosition(const std::shared_ptr<NSIndexPath>& ip, bool,
                                                             UITableViewScrollPosition) {
  if (auto old = shownCell(selected_)) old->setSelected(false);
  selected_ = ip && hasRow(*ip) ? ip : nullptr;
  if (auto cell = shownCell(selected_)) cell->setSelected(true);
}

void UITableView::deselectRowAtIndexPathAnimated(const std::shared_ptr<NSIndexPath>& ip, bool) {
  if (!ip || !selected_ || !selected_->isEqual(ip.get())) return;
  if (auto cell = shownCell(selected_)) cell->setSelected(false);
  selected_.reset();
}

bool UITableView::simulateTapRowAtIndexPath(const std::shared_ptr<NSIndexPath>& ip) {
  // Refuses a tap on a row that does not exist before the delegate hears of anything.
  if (!ip || !allowsSelection_ || !canReceiveTouches() || !hasRow(*ip)) return false;
  if (editing_ && !allowsSelectionDuringEditing_) return false;
  auto keep = self();
  auto d = tableDelegate_.lock();
  // The delegate may refuse with null or name another row, and may have reloaded the table
  // meanwhile, so its answer is checked against the rows again.
  auto target = d ? d->tableViewWillSelectRowAtIndexPath(*this, ip) : ip;
  if (!target || !hasRow(*target)) return false;
  // A second tap on the selected row skips the deselection, yet the delegate still hears that it
  // was selected.
  if (selected_ && !selected_->isEqual(target.get())) {
    // Deselecting resets selected_, and the delegate needs the old path afterwards.
    auto old = selected_;
    deselectRowAtIndexPathAnimated(old, false);
    if (d) d->tableViewDidDeselectRowAtIndexPath(*this, old);
  }
  selectRowAtIndexPathAnimatedScrollPosition(target, false, UITableViewScrollPositionNone);
  if (d) d->tableViewDidSelectRowAtIndexPath(*this, target);
  return true;
}

void UITableView::scrollToRowAtIndexPathAtScrollPositionAnimated(const std::shared_ptr<NSIndexPath>& ip,
                                                                 UITableViewScrollPosition position, bool animated) {
  if (!ip || !hasRow(*ip)) return;
  const CGRect row = frameOfRow(ip->section(), ip->row());
  const CGFloat h = bounds().size.height;
  // Without a given position the row's own rectangle is used, so a row already in full view needs
  // no scroll.
  CGRect target = row;
  // Each rectangle is as high as the table, so showing it all fixes the offset. For a row 44 high
  // at 440 in a table 400 high, it starts at 440 for the top, 462 - 200 = 262 for the middle and
  // 484 - 400 = 84 for the bottom.
  switch (position) {
    case UITableViewScrollPositionTop: target = CGRectMake(row.origin.x, row.origin.y, row.size.width, h); break;
    case UITableViewScrollPositionMiddle:
      target = CGRectMake(row.origin.x, CGRectGetMidY(row) - h / 2, row.size.width, h);
      break;
    case UITableViewScrollPositionBottom:
      target = CGRectMake(row.origin.x, CGRectGetMaxY(row) - h, row.size.width, h);
      break;
    default: break;
  }
  scrollRectToVisibleAnimated(target, animated);
}

void UITableViewCell::drawOwnContent(const CGRect&) {
  // The plain grey stands in only where no selected background view is set, as that view shows the
  // selection itself.
  if (!(selected_ || highlighted_) || selectionStyle_ == UITableViewCellSelectionStyleNone || selectedBackgroundView_) return;
  auto ctx = UIGraphicsGetCurrentContext();
  if (!ctx) return;
  ctx->saveGState();
  ctx->setFillColor(0.85, 0.85, 0.85, 1);
  ctx->fillRect(bounds());
  ctx->restoreGState();
}

// Drawn over the subviews, so that a content view with a background cannot hide the accessory mark
// or the separator.
void UITableViewCell::drawOwnContentAboveSubviews(const CGRect&) {
  auto ctx = UIGraphicsGetCurrentContext();
  if (!ctx) return;
  const CGRect b = bounds();
  ctx->saveGState();
  if (!accessoryView_ && accessoryType_ != UITableViewCellAccessoryNone) {
    // The marks end 15 points from the right edge and are centred in height. In a cell of 320 by
    // 44, right is 305 and mid is 22, so the checkmark runs from (292, 22) through (297, 27) to
    // (305, 16).
    const CGFloat right = CGRectGetMaxX(b) - 15, mid = CGRectGetMidY(b);
    ctx->setLineWidth(2);
    ctx->setLineCap(kCGLineCapRound);
    ctx->setLineJoin(kCGLineJoinRound);
    ctx->beginPath();
    switch (accessoryType_) {
      case UITableViewCellAccessoryCheckmark:
        ctx->setStrokeColorWithColor(tintColor());
        ctx->moveToPoint({right - 13, mid});
        ctx->addLineToPoint({right - 8, mid + 5});
        ctx->addLineToPoint({right, mid - 6});
        break;
      case UITableViewCellAccessoryDetailDisclosureButton:
        ctx->setStrokeColorWithColor(tintColor());
        ctx->setLineWidth(1);
        ctx->addEllipseInRect(CGRectMake(right - 22, mid - 11, 22, 22));
        ctx->moveToPoint({right - 11, mid - 2});
        ctx->addLineToPoint({right - 11, mid + 6});
        ctx->moveToPoint({right - 11, mid - 6});
        ctx->addLineToPoint({right - 11, mid - 5});
        break;
      // Every other accessory type that gets here is drawn as a grey chevron pointing right.
      default:
        ctx->setStrokeColor(0.78, 0.78, 0.8, 1);
        ctx->moveToPoint({right - 6, mid - 6});
        ctx->addLineToPoint({right, mid});
        ctx->addLineToPoint({right - 6, mid + 6});
        break;
    }
    ctx->strokePath();
  }
  // Only a cell placed directly in a table has a separator, since its style and colour come from
  // there.
  auto table = std::dynamic_pointer_cast<UITableView>(superview());
  if (table && table->separatorStyle() == UITableViewCellSeparatorStyleSingleLine) {
    // One device pixel high, along the bottom.
    const CGAffineTransform t = ctx->getCTM();
    // The length of (c, d) is the number of device pixels one point of height covers: at a scale
    // of 2 the line is 0.5 points high. The lower limit of 1 keeps it from growing past one point
    // when the drawing is scaled down.
    const CGFloat pixel = 1 / std::max<CGFloat>(1, std::hypot(t.c, t.d));
    ctx->setFillColorWithColor(table->separatorColor() ? table->separatorColor()
                                                       : UIColor::colorWithRedGreenBlueAlpha(0.78, 0.78, 0.8, 1));
    ctx->fillRect(CGRectMake(15, CGRectGetMaxY(b) - pixel, std::max<CGFloat>(0, b.size.width - 15), pixel));
  }
  ctx->restoreGState();
}
