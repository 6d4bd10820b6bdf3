#include "platform/ui/UITableView.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/CGContext.h"

// ---- index path

int NSIndexPath::compare(const NSIndexPath& o) const {
  if (section_ != o.section_) return section_ < o.section_ ? -1 : 1;
  if (row_ != o.row_) return row_ < o.row_ ? -1 : 1;
  return 0;
}

bool NSIndexPath::isEqual(const NSObject* other) const {
  auto* o = dynamic_cast<const NSIndexPath*>(other);
  return o && o->section_ == section_ && o->row_ == row_;
}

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
  if (backgroundView_) insertSubviewAtIndex(backgroundView_, 0);
  setNeedsLayout();
}

void UITableViewCell::setSelectedBackgroundView(std::shared_ptr<UIView> v) {
  if (selectedBackgroundView_) selectedBackgroundView_->removeFromSuperview();
  selectedBackgroundView_ = std::move(v);
  showSelection();
}

void UITableViewCell::setAccessoryView(std::shared_ptr<UIView> v) {
  replaceSubviewSlot(accessoryView_, std::move(v));
  setNeedsLayout();
}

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

void UITableViewCell::layoutSubviews() {
  CGRect b = bounds();
  CGRect content = b;
  if (editingControl_) {
    editingControl_->setFrame(CGRectMake(0, 0, kEditingIndent, b.size.height));
    content.origin.x = kEditingIndent;
    b.size.width = std::max<CGFloat>(0, b.size.width - kEditingIndent);
    content.size.width = b.size.width;
  }
  if (accessoryView_) {
    CGSize s = accessoryView_->frame().size;
    accessoryView_->setFrame(CGRectMake(content.origin.x + b.size.width - 15 - s.width, (b.size.height - s.height) / 2,
                                        s.width, s.height));
    content.size.width = std::max<CGFloat>(0, b.size.width - 30 - s.width);
  } else if (accessoryType_ != UITableViewCellAccessoryNone) {
    content.size.width = std::max<CGFloat>(0, b.size.width - 33);
  }
  contentView_->setFrame(content);
  if (backgroundView_) backgroundView_->setFrame(bounds());
  if (selectedBackgroundView_) selectedBackgroundView_->setFrame(bounds());
  // The standard styles place the image, then the text, 15 points in.
  CGFloat x = 15;
  if (imageView_ && imageView_->image()) {
    CGSize s = imageView_->image()->size();
    imageView_->setFrame(CGRectMake(x, (content.size.height - s.height) / 2, s.width, s.height));
    x += s.width + 15;
  }
  const CGFloat width = std::max<CGFloat>(0, content.size.width - x - 15);
  if (textLabel_ && detailTextLabel_ && style_ == UITableViewCellStyleSubtitle) {
    CGFloat h1 = textLabel_->sizeThatFits(CGSizeZero).height, h2 = detailTextLabel_->sizeThatFits(CGSizeZero).height;
    CGFloat top = (content.size.height - h1 - h2) / 2;
    textLabel_->setFrame(CGRectMake(x, top, width, h1));
    detailTextLabel_->setFrame(CGRectMake(x, top + h1, width, h2));
  } else {
    if (textLabel_) textLabel_->setFrame(CGRectMake(x, 0, width, content.size.height));
    if (detailTextLabel_) {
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

UITableView::UITableView(const CGRect& frame, UITableViewStyle style) : UIScrollView(frame), style_(style) {}

void UITableView::setDelegate(const std::shared_ptr<UITableViewDelegate>& d) {
  tableDelegate_ = d;
  UIScrollView::setDelegate(d);
}

void UITableView::setTableHeaderView(std::shared_ptr<UIView> v) {
  replaceSubviewSlot(headerView_, std::move(v));
  placeRows();
}

void UITableView::setTableFooterView(std::shared_ptr<UIView> v) {
  replaceSubviewSlot(footerView_, std::move(v));
  placeRows();
}

std::int64_t UITableView::numberOfRowsInSection(std::int64_t section) const {
  if (section < 0 || section >= static_cast<std::int64_t>(rowCounts_.size())) return 0;
  return rowCounts_[static_cast<std::size_t>(section)];
}

void UITableView::reloadData() {
  auto keep = self();
  loaded_ = true;
  reusePool_.clear();
  for (auto& r : rows_) setAside(r);
  rows_.clear();
  for (auto& h : headers_) dropHeader(h);
  headers_.clear();
  rowCounts_.clear();
  auto ds = dataSource_.lock();
  auto d = tableDelegate_.lock();
  if (ds) {
    const std::int64_t sections = std::max<std::int64_t>(0, ds->numberOfSectionsInTableView(*this));
    for (std::int64_t s = 0; s < sections && s < kMaxRowsPerSection; ++s)
      rowCounts_.push_back(std::clamp<std::int64_t>(ds->tableViewNumberOfRowsInSection(*this, s), 0, kMaxRowsPerSection));
    for (std::int64_t s = 0; s < static_cast<std::int64_t>(rowCounts_.size()); ++s) {
      headers_.push_back(makeHeader(s));
      for (std::int64_t r = 0; r < rowCounts_[static_cast<std::size_t>(s)]; ++r) rows_.push_back(makeRow(s, r));
    }
  }
  reusePool_.clear();
  if (selected_ && !rowFor(*selected_)) selected_.reset();
  placeRows();
  for (auto& r : rows_) {
    if (!r.cell) continue;
    r.cell->setSelected(selected_ && selected_->isEqual(r.indexPath.get()));
    if (d) d->tableViewWillDisplayCellForRowAtIndexPath(*this, r.cell, r.indexPath);
  }
}

void UITableView::placeRows() {
  const CGFloat width = bounds().size.width;
  CGFloat y = 0;
  if (headerView_) {
    CGRect f = headerView_->frame();
    headerView_->setFrame(CGRectMake(0, 0, width, f.size.height));
    y += f.size.height;
  }
  std::size_t next = 0;  // rows_ lists the rows section by section
  for (std::size_t s = 0; s < rowCounts_.size(); ++s) {
    if (s < headers_.size()) {
      Header& h = headers_[s];
      h.frame = CGRectMake(0, y, width, h.frame.size.height);
      if (h.view) {
        h.view->setFrame(h.frame);
        if (!isDirectSubview(h.view)) addSubview(h.view);
      }
      y += h.frame.size.height;
    }
    for (; next < rows_.size() && rows_[next].indexPath->section() == static_cast<std::int64_t>(s); ++next) {
      Row& r = rows_[next];
      r.frame = CGRectMake(0, y, width, r.frame.size.height);
      if (r.cell) {
        r.cell->setFrame(r.frame);
        if (!isDirectSubview(r.cell)) {
          // Cells under the header and footer views.
          if (headerView_) insertSubviewAboveSubview(r.cell, headerView_);
          else insertSubviewAtIndex(r.cell, 0);
        }
      }
      y += r.frame.size.height;
    }
  }
  if (footerView_) {
    CGRect f = footerView_->frame();
    footerView_->setFrame(CGRectMake(0, y, width, f.size.height));
    y += f.size.height;
  }
  setContentSize(CGSizeMake(width, y));
}

UITableView::Header UITableView::makeHeader(std::int64_t section) {
  Header h;
  if (auto d = tableDelegate_.lock()) {
    h.frame.size.height = std::max<CGFloat>(0, d->tableViewHeightForHeaderInSection(*this, section));
    h.view = d->tableViewViewForHeaderInSection(*this, section);
  }
  return h;
}

void UITableView::dropHeader(Header& h) {
  if (h.view && isDirectSubview(h.view)) h.view->removeFromSuperview();
  h.view.reset();
}

std::shared_ptr<UIView> UITableView::headerViewForSection(std::int64_t section) const {
  if (section < 0 || section >= static_cast<std::int64_t>(headers_.size())) return nullptr;
  return headers_[static_cast<std::size_t>(section)].view;
}

CGRect UITableView::rectForHeaderInSection(std::int64_t section) const {
  if (section < 0 || section >= static_cast<std::int64_t>(headers_.size())) return CGRectZero;
  return headers_[static_cast<std::size_t>(section)].frame;
}

void UITableView::layoutSubviews() {
  if (!loaded_) reloadData();
  else placeRows();
}

UITableView::Row UITableView::makeRow(std::int64_t section, std::int64_t row) {
  Row r;
  r.indexPath = NSIndexPath::indexPathForRowInSection(row, section);
  auto ds = dataSource_.lock();
  auto d = tableDelegate_.lock();
  r.frame.size.height = d ? d->tableViewHeightForRowAtIndexPath(*this, r.indexPath) : rowHeight_;
  if (ds) r.cell = ds->tableViewCellForRowAtIndexPath(*this, r.indexPath);
  applyEditing(r);
  return r;
}

// The row's cell leaves the table and waits in the reuse pool.
void UITableView::setAside(Row& r) {
  if (!r.cell) return;
  if (isDirectSubview(r.cell)) r.cell->removeFromSuperview();
  r.cell->setSelected(false);
  reusePool_[r.cell->reuseIdentifier()].push_back(r.cell);
}

void UITableView::reloadRowsAtIndexPathsWithRowAnimation(const std::vector<std::shared_ptr<NSIndexPath>>& indexPaths,
                                                         UITableViewRowAnimation animation) {
  auto keep = self();
  lastReloadAnimation_ = animation;
  if (!loaded_) return reloadData();
  std::vector<std::shared_ptr<NSIndexPath>> reloaded;
  for (const auto& ip : indexPaths) {
    if (!ip) continue;
    for (auto& r : rows_) {
      if (!r.indexPath->isEqual(ip.get())) continue;
      setAside(r);
      r = makeRow(ip->section(), ip->row());
      reloaded.push_back(r.indexPath);
      break;
    }
  }
  showReloaded(reloaded);
}

void UITableView::reloadSectionsWithRowAnimation(const std::vector<std::int64_t>& sections,
                                                 UITableViewRowAnimation animation) {
  auto keep = self();
  lastReloadAnimation_ = animation;
  if (!loaded_) return reloadData();
  auto ds = dataSource_.lock();
  std::vector<std::shared_ptr<NSIndexPath>> reloaded;
  for (std::int64_t section : sections) {
    if (section < 0 || section >= numberOfSections()) continue;
    std::vector<Row> kept;
    for (auto& r : rows_) {
      if (r.indexPath->section() == section) setAside(r);
      else kept.push_back(std::move(r));
    }
    const std::int64_t count =
        ds ? std::clamp<std::int64_t>(ds->tableViewNumberOfRowsInSection(*this, section), 0, kMaxRowsPerSection) : 0;
    rowCounts_[static_cast<std::size_t>(section)] = count;
    if (static_cast<std::size_t>(section) < headers_.size()) {
      Header& h = headers_[static_cast<std::size_t>(section)];
      dropHeader(h);
      h = makeHeader(section);
    }
    // The section's new rows go where the section was: after every row of an earlier section.
    auto at = std::find_if(kept.begin(), kept.end(), [&](const Row& r) { return r.indexPath->section() > section; });
    std::vector<Row> fresh;
    for (std::int64_t i = 0; i < count; ++i) {
      fresh.push_back(makeRow(section, i));
      reloaded.push_back(fresh.back().indexPath);
    }
    kept.insert(at, std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
    rows_ = std::move(kept);
  }
  showReloaded(reloaded);
}

// After a reload of some rows: places every row and shows the reloaded cells.
void UITableView::showReloaded(const std::vector<std::shared_ptr<NSIndexPath>>& reloaded) {
  reusePool_.clear();
  if (selected_ && !rowFor(*selected_)) selected_.reset();
  placeRows();
  auto d = tableDelegate_.lock();
  for (const auto& ip : reloaded) {
    const Row* r = rowFor(*ip);
    if (!r || !r->cell) continue;
    r->cell->setSelected(selected_ && selected_->isEqual(ip.get()));
    if (d) d->tableViewWillDisplayCellForRowAtIndexPath(*this, r->cell, r->indexPath);
  }
}

std::shared_ptr<UITableViewCell> UITableView::cellOf(const std::shared_ptr<NSIndexPath>& ip) const {
  const Row* r = ip ? rowFor(*ip) : nullptr;
  return r ? r->cell : nullptr;
}

bool UITableView::isOnScreen(const Row& r) const {
  const CGRect seen = bounds();
  return r.frame.origin.y < CGRectGetMaxY(seen) && CGRectGetMaxY(r.frame) > seen.origin.y && seen.size.width > 0;
}

const UITableView::Row* UITableView::rowFor(const NSIndexPath& ip) const {
  for (const auto& r : rows_)
    if (r.indexPath->isEqual(&ip)) return &r;
  return nullptr;
}

std::shared_ptr<UITableViewCell> UITableView::cellForRowAtIndexPath(const std::shared_ptr<NSIndexPath>& ip) const {
  const Row* r = ip ? rowFor(*ip) : nullptr;
  return r && isOnScreen(*r) ? r->cell : nullptr;
}

std::vector<std::shared_ptr<UITableViewCell>> UITableView::visibleCells() const {
  std::vector<std::shared_ptr<UITableViewCell>> out;
  for (const auto& r : rows_)
    if (r.cell && isOnScreen(r)) out.push_back(r.cell);
  return out;
}

std::shared_ptr<NSIndexPath> UITableView::indexPathForCell(const std::shared_ptr<UITableViewCell>& cell) const {
  for (const auto& r : rows_)
    if (r.cell && r.cell == cell) return r.indexPath;
  return nullptr;
}

CGRect UITableView::rectForRowAtIndexPath(const std::shared_ptr<NSIndexPath>& ip) const {
  const Row* r = ip ? rowFor(*ip) : nullptr;
  return r ? r->frame : CGRectZero;
}

std::shared_ptr<UITableViewCell> UITableView::dequeueReusableCellWithIdentifier(const std::string& identifier) {
  auto it = reusePool_.find(identifier);
  if (it == reusePool_.end() || it->second.empty()) return nullptr;
  auto cell = it->second.back();
  it->second.pop_back();
  cell->prepareForReuse();
  return cell;
}

void UITableView::selectRowAtIndexPathAnimatedScrollPosition(const std::shared_ptr<NSIndexPath>& ip, bool,
                                                             UITableViewScrollPosition) {
  if (selected_)
    if (auto old = cellOf(selected_)) old->setSelected(false);
  selected_ = ip && rowFor(*ip) ? ip : nullptr;
  if (auto cell = cellOf(selected_)) cell->setSelected(true);
}

void UITableView::deselectRowAtIndexPathAnimated(const std::shared_ptr<NSIndexPath>& ip, bool) {
  if (!ip || !selected_ || !selected_->isEqual(ip.get())) return;
  if (auto cell = cellOf(selected_)) cell->setSelected(false);
  selected_.reset();
}

bool UITableView::simulateTapRowAtIndexPath(const std::shared_ptr<NSIndexPath>& ip) {
  if (!ip || !allowsSelection_ || !canReceiveTouches() || !rowFor(*ip)) return false;
  if (editing_ && !allowsSelectionDuringEditing_) return false;
  auto keep = self();
  auto d = tableDelegate_.lock();
  auto target = d ? d->tableViewWillSelectRowAtIndexPath(*this, ip) : ip;
  if (!target || !rowFor(*target)) return false;
  if (selected_ && !selected_->isEqual(target.get())) {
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
  const Row* r = ip ? rowFor(*ip) : nullptr;
  if (!r) return;
  const CGFloat h = bounds().size.height;
  CGRect target = r->frame;
  switch (position) {
    case UITableViewScrollPositionTop: target = CGRectMake(r->frame.origin.x, r->frame.origin.y, r->frame.size.width, h); break;
    case UITableViewScrollPositionMiddle:
      target = CGRectMake(r->frame.origin.x, CGRectGetMidY(r->frame) - h / 2, r->frame.size.width, h);
      break;
    case UITableViewScrollPositionBottom:
      target = CGRectMake(r->frame.origin.x, CGRectGetMaxY(r->frame) - h, r->frame.size.width, h);
      break;
    default: break;
  }
  scrollRectToVisibleAnimated(target, animated);
}

void UITableViewCell::drawOwnContent(const CGRect&) {
  if (!(selected_ || highlighted_) || selectionStyle_ == UITableViewCellSelectionStyleNone || selectedBackgroundView_) return;
  auto ctx = UIGraphicsGetCurrentContext();
  if (!ctx) return;
  ctx->saveGState();
  ctx->setFillColor(0.85, 0.85, 0.85, 1);
  ctx->fillRect(bounds());
  ctx->restoreGState();
}

void UITableViewCell::drawOwnContentAboveSubviews(const CGRect&) {
  auto ctx = UIGraphicsGetCurrentContext();
  if (!ctx) return;
  const CGRect b = bounds();
  ctx->saveGState();
  if (!accessoryView_ && accessoryType_ != UITableViewCellAccessoryNone) {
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
      default:
        ctx->setStrokeColor(0.78, 0.78, 0.8, 1);
        ctx->moveToPoint({right - 6, mid - 6});
        ctx->addLineToPoint({right, mid});
        ctx->addLineToPoint({right - 6, mid + 6});
        break;
    }
    ctx->strokePath();
  }
  auto table = std::dynamic_pointer_cast<UITableView>(superview());
  if (table && table->separatorStyle() == UITableViewCellSeparatorStyleSingleLine) {
    // One device pixel high, along the bottom.
    const CGAffineTransform t = ctx->getCTM();
    const CGFloat pixel = 1 / std::max<CGFloat>(1, std::hypot(t.c, t.d));
    ctx->setFillColorWithColor(table->separatorColor() ? table->separatorColor()
                                                       : UIColor::colorWithRedGreenBlueAlpha(0.78, 0.78, 0.8, 1));
    ctx->fillRect(CGRectMake(15, CGRectGetMaxY(b) - pixel, std::max<CGFloat>(0, b.size.width - 15), pixel));
  }
  ctx->restoreGState();
}
