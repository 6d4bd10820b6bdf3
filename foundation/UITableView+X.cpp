/*
 * Turns row and section numbers into the platform's index paths and reload calls. The row reloads
 * all end in reloadRowAtIndexPathWithRowAnimation, and a bare row number means section 0.
 */
#include "foundation/UITableView+X.h"

namespace UITableViewX {

void reloadRowAtIndex(UITableView& table, std::int32_t row) {
  reloadRowAtIndexPath(table, NSIndexPath::indexPathForRowInSection(row, 0));
}

// The number here is a section, not a row, so the rows of that section reload together.
void reloadRowAtSection(UITableView& table, std::int32_t section) {
  table.reloadSectionsWithRowAnimation({section}, UITableViewRowAnimationNone);
}

void reloadRowAtIndexPath(UITableView& table, const std::shared_ptr<NSIndexPath>& indexPath) {
  reloadRowAtIndexPathWithRowAnimation(table, indexPath, UITableViewRowAnimationNone);
}

void reloadRowAtIndexPathWithRowAnimation(UITableView& table, const std::shared_ptr<NSIndexPath>& indexPath,
                                          UITableViewRowAnimation animation) {
  table.reloadRowsAtIndexPathsWithRowAnimation({indexPath}, animation);
}

std::shared_ptr<UITableViewCell> cellForRowAtIndex(UITableView& table, std::int32_t row) {
  return table.cellForRowAtIndexPath(NSIndexPath::indexPathForRowInSection(row, 0));
}

}  // namespace UITableViewX
