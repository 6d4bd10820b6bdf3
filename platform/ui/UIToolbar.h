#pragma once
// A toolbar: a row of bar button items across a 44-point bar, with the bar's style, tint and
// background.
//
// Items are laid out from the left and right margins inwards: an item with a custom view shows
// that view, any other item (title or image) a button of the toolbar's that taps the item; a
// fixed space takes its width, and the flexible spaces share what is left equally. A snapshot
// draws the bar's background (drawRect:): its tint, else the platform's colour for the style.
#include <memory>
#include <vector>

#include "platform/ui/UIControl.h"
#include "platform/ui/UINavigationController.h"

class UIToolbar : public UIView {
  VELNORIA_OBJECT(UIToolbar, UIView)
 public:
  static constexpr CGFloat kHeight = 44;
  // The space at each end, and between two items that are not spaces.
  static constexpr CGFloat kMargin = 12;
  static constexpr CGFloat kItemSpacing = 8;

  UIToolbar();
  explicit UIToolbar(const CGRect& frame);

  const std::vector<std::shared_ptr<UIBarButtonItem>>& items() const { return items_; }
  // Null elements are left out.
  void setItems(std::vector<std::shared_ptr<UIBarButtonItem>> items);
  void setItemsAnimated(std::vector<std::shared_ptr<UIBarButtonItem>> items, bool) { setItems(std::move(items)); }
  // The view that shows an item on the bar: its custom view or the toolbar's button for it; null
  // for a space and an item that is not on the bar.
  std::shared_ptr<UIView> viewForItem(const std::shared_ptr<UIBarButtonItem>& item) const;

  UIBarStyle barStyle() const { return barStyle_; }
  void setBarStyle(UIBarStyle s) { barStyle_ = s; }
  std::shared_ptr<UIColor> barTintColor() const { return barTintColor_; }
  void setBarTintColor(std::shared_ptr<UIColor> c) { barTintColor_ = std::move(c); }
  bool isTranslucent() const { return translucent_; }
  void setTranslucent(bool t) { translucent_ = t; }

  // The width asked for, or the toolbar's own when none is; the bar's height.
  CGSize sizeThatFits(CGSize size) const override;
  void layoutSubviews() override;

 protected:
  void drawOwnContent(const CGRect& rect) override;
  void describeDetails(std::string& out) const override;

 private:
  std::vector<std::shared_ptr<UIBarButtonItem>> items_;
  std::vector<std::shared_ptr<UIView>> itemViews_;  // parallel to items_; null for spaces
  UIBarStyle barStyle_ = UIBarStyleDefault;
  std::shared_ptr<UIColor> barTintColor_;
  bool translucent_ = true;
};
