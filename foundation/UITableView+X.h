#pragma once
// Row reloads without animation, and the cell of a row of the first section.
#include <cstdint>
#include <memory>

#include "platform/ui/UIKit.h"

namespace UITableViewX {

// That row of section 0, without animation.
void reloadRowAtIndex(UITableView& table, std::int32_t row);
// The whole section, without animation.
void reloadRowAtSection(UITableView& table, std::int32_t section);
void reloadRowAtIndexPath(UITableView& table, const std::shared_ptr<NSIndexPath>& indexPath);
void reloadRowAtIndexPathWithRowAnimation(UITableView& table, const std::shared_ptr<NSIndexPath>& indexPath,
                                          UITableViewRowAnimation animation);
// The cell of that row of section 0 while it is on screen, else null.
std::shared_ptr<UITableViewCell> cellForRowAtIndex(UITableView& table, std::int32_t row);

}  // namespace UITableViewX
