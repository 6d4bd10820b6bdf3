// The table view's editing mode: the cells' editing controls and their taps.
#include "platform/ui/UIControl.h"
#include "platform/ui/UITableView.h"

// ---- cell

void UITableViewCell::setEditingAnimated(bool editing, bool) {
  editing_ = editing;
  // Both setters rebuild the control from the two stored fields, so editing and style may arrive
  // in either order.
  showEditingControl();
}

void UITableViewCell::setEditingStyle(UITableViewCellEditingStyle s) {
  editingStyle_ = s;
  showEditingControl();
}

// The control shows while editing with a style; a tap on it reaches the table that shows the
// cell, which commits the style for the cell's row.
void UITableViewCell::showEditingControl() {
  const bool show = editing_ && editingStyle_ != UITableViewCellEditingStyleNone;
  if (!show) {
    if (editingControl_) {
      editingControl_->removeFromSuperview();
      editingControl_.reset();
      setNeedsLayout();
    }
    return;
  }
  auto button = std::dynamic_pointer_cast<UIButton>(editingControl_);
  if (!button) {
    button = UIButton::buttonWithType(UIButtonTypeCustom);
    // The cell owns the button and the button owns this block, so a strong capture would be a
    // cycle that keeps the cell alive.
    std::weak_ptr<UITableViewCell> weakCell = weakSelfAs<UITableViewCell>();
    button->addBlockForControlEvents(
        [weakCell](UIControl&) {
          auto cell = weakCell.lock();
          if (!cell) return;
          // The table is looked up at the tap, by walking up the superviews. The nearest table
          // ends the walk, so an outer table around a nested one isn't asked.
          for (auto v = cell->superview(); v; v = v->superview()) {
            auto table = std::dynamic_pointer_cast<UITableView>(v);
            if (!table) continue;
            auto ds = table->dataSource();
            // The row is also read at the tap, so a button kept while its cell moves to another
            // row commits for the row shown now.
            auto ip = table->indexPathForCell(cell);
            if (ds && ip && table->isEditing()) ds->tableViewCommitEditingStyleForRowAtIndexPath(*table, cell->editingStyle(), ip);
            return;
          }
        },
        UIControlEventTouchUpInside);
    editingControl_ = button;
    addSubview(button);
  }
  // Set again for a reused button too: a change from delete to insert turns the red "-" into a
  // green "+".
  button->setTitleForState(editingStyle_ == UITableViewCellEditingStyleInsert ? "+" : "-", UIControlStateNormal);
  button->setBackgroundColor(editingStyle_ == UITableViewCellEditingStyleInsert ? UIColor::greenColor()
                                                                                 : UIColor::redColor());
  setNeedsLayout();
}

// ---- table

void UITableView::applyEditing(const Shown& r) {
  if (!r.cell) return;
  auto ds = dataSource_.lock();
  auto d = tableDelegate_.lock();
  // Without a data source rows count as editable, and without a delegate their style is delete. A
  // row that may not be edited gets style none, which takes its control away.
  const bool editable = editing_ && (!ds || ds->tableViewCanEditRowAtIndexPath(*this, r.indexPath));
  UITableViewCellEditingStyle style = UITableViewCellEditingStyleNone;
  if (editable) style = d ? d->tableViewEditingStyleForRowAtIndexPath(*this, r.indexPath) : UITableViewCellEditingStyleDelete;
  r.cell->setEditingStyle(style);
  r.cell->setEditing(editable);
}

void UITableView::setEditingAnimated(bool editing, bool) {
  auto keep = self();
  editing_ = editing;
  // Before loading, the flag alone is stored.
  if (!loaded_) return;
  for (const auto& [key, r] : shown_) applyEditing(r);
}

bool UITableView::simulateTapEditingControlAtIndexPath(const std::shared_ptr<NSIndexPath>& ip) {
  if (!editing_ || !ip || !canReceiveTouches()) return false;
  auto cell = shownCell(ip);
  auto control = cell ? std::dynamic_pointer_cast<UIControl>(cell->editingControl()) : nullptr;
  // The tap runs the button's own block, so the commit takes the same path as a touch. False when
  // the row has no shown cell or no control.
  return control && control->simulateTap();
}
