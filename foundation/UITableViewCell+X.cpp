/*
 * Reads and sets one touch flag on a scroll view inside a table cell, which is looked up by class
 * name again on each call.
 */
#include "foundation/UITableViewCell+X.h"

#include <cstring>

namespace UITableViewCellX {

namespace {
// Null also when the view of that name is not a UIScrollView, because the cast fails.
std::shared_ptr<UIScrollView> innerScrollView(const UITableViewCell& cell) {
  for (const auto& v : cell.subviews())
    if (v && std::strcmp(v->className(), "UITableViewCellScrollView") == 0) return std::dynamic_pointer_cast<UIScrollView>(v);
  return nullptr;
}
}  // namespace

bool delaysContentTouches(const UITableViewCell& cell) {
  auto scroll = innerScrollView(cell);
  return scroll && scroll->delaysContentTouches();
}

void setDelaysContentTouches(UITableViewCell& cell, bool delays) {
  if (auto scroll = innerScrollView(cell)) scroll->setDelaysContentTouches(delays);
}

}  // namespace UITableViewCellX
