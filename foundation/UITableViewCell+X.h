#pragma once
// The delays-content-touches flag of a cell's inner scroll view (the first direct subview of the
// class "UITableViewCellScrollView", as cells of system version 7 have).
#include "platform/ui/UIKit.h"

namespace UITableViewCellX {

// False when the cell has no such subview.
bool delaysContentTouches(const UITableViewCell& cell);
// Nothing happens when the cell has no such subview.
void setDelaysContentTouches(UITableViewCell& cell, bool delays);

}  // namespace UITableViewCellX
