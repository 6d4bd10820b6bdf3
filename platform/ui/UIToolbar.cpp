/*
 * Turns a list of bar button items into views and places them in a row. setItems builds one entry
 * in itemViews_ for each item, null for spaces, and layout, lookup and spacing all rely on the two
 * vectors sharing their indexes. Views are sized when the items are set; layoutSubviews only
 * positions them.
 */
#include "platform/ui/UIToolbar.h"

#include <algorithm>

#include "platform/ui/UIScreen.h"

UIToolbar::UIToolbar() : UIToolbar(CGRectMake(0, 0, UIScreen::mainScreen()->bounds().size.width, kHeight)) {}

UIToolbar::UIToolbar(const CGRect& frame) : UIView(frame) {}

void UIToolbar::setItems(std::vector<std::shared_ptr<UIBarButtonItem>> items) {
  // Nulls go first, because the later loops dereference every item unchecked.
  std::erase(items, nullptr);
  // A custom view may have moved to another parent since, and is then left there. Old views leave
  // before new ones are added, so a view used in both lists ends up on the bar.
  for (auto& v : itemViews_)
    if (v && isDirectSubview(v)) v->removeFromSuperview();
  itemViews_.clear();
  items_ = std::move(items);
  for (const auto& item : items_) {
    std::shared_ptr<UIView> view;
    if (item->isFlexibleSpace() || item->isFixedSpace()) {
      view = nullptr;
    } else if (item->customView()) {
      view = item->customView();
    } else {
      auto button = UIButton::buttonWithType(UIButtonTypeSystem);
      button->setTitleForState(item->title(), UIControlStateNormal);
      button->setImageForState(item->image(), UIControlStateNormal);
      button->setEnabled(item->isEnabled());
      if (item->tintColor()) button->setTintColor(item->tintColor());  // the item's own tint, else the bar's
      // The button holds its item weakly, so its block does not keep the item alive.
      std::weak_ptr<UIBarButtonItem> weak = item;
      button->addBlockForControlEvents(
          [weak](UIControl&) {
            if (auto i = weak.lock()) i->tap();
          },
          UIControlEventTouchUpInside);
      // Comes after title and image are set, as layout reads the width from the frame.
      button->sizeToFit();
      view = button;
    }
    itemViews_.push_back(view);
    if (view) addSubview(view);
  }
  setNeedsLayout();
}

std::shared_ptr<UIView> UIToolbar::viewForItem(const std::shared_ptr<UIBarButtonItem>& item) const {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i] == item) return itemViews_[i];
  return nullptr;
}

CGSize UIToolbar::sizeThatFits(CGSize size) const {
  return CGSizeMake(size.width > 0 ? size.width : bounds().size.width, kHeight);
}

// Works in two passes: the first measures, the second places, and both must count spacing alike.
// On a 320-point bar with a 50-point button, a flexible space and a 60-point button, 110 is taken
// and the share is 320 - 24 - 110 = 186. The buttons start at 12 and 248, and the second ends at
// 308, the right margin.
void UIToolbar::layoutSubviews() {
  const CGSize bar = bounds().size;
  // What the items take besides the flexible spaces.
  CGFloat taken = 0;
  std::size_t flexible = 0;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (items_[i]->isFlexibleSpace()) ++flexible;
    else if (items_[i]->isFixedSpace()) taken += items_[i]->width();
    else taken += itemViews_[i]->frame().size.width;
    if (itemViews_[i] && i + 1 < items_.size() && itemViews_[i + 1]) taken += kItemSpacing;
  }
  // Items too wide for the bar leave a share of 0, never a negative one that would make them
  // overlap.
  const CGFloat share =
      flexible ? std::max<CGFloat>(0, (bar.width - 2 * kMargin - taken) / static_cast<CGFloat>(flexible)) : 0;
  CGFloat x = kMargin;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (items_[i]->isFlexibleSpace()) {
      x += share;
    } else if (items_[i]->isFixedSpace()) {
      x += items_[i]->width();
    } else {
      auto& v = itemViews_[i];
      const CGSize s = v->frame().size;
      v->setFrame(CGRectMake(x, (bar.height - s.height) / 2, s.width, s.height));
      x += s.width;
      if (i + 1 < items_.size() && itemViews_[i + 1]) x += kItemSpacing;
    }
  }
}

void UIToolbar::drawOwnContent(const CGRect& rect) {
  UIBarFillBackground(rect, barTintColor_, barStyle_, translucent_);
}

void UIToolbar::describeDetails(std::string& out) const {
  std::string list;
  for (const auto& i : items_) {
    if (i->isFlexibleSpace() || i->isFixedSpace()) continue;
    if (!list.empty()) list += ", ";
    list += i->customView() ? std::string(i->customView()->className()) : UIDescriptionQuote(i->title());
  }
  if (!list.empty()) out += "; items = [" + list + "]";
}
