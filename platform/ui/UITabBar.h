#pragma once
// The tab bar: its items (title, image, selected image, badge), one button per item side by side
// in equal slots, the selected item, and a delegate told of taps.
//
// The item's title and image setters ("setTitle:", "setImage:") are operations of the class's
// method table, and the members send them by name, so a category or an exchange that replaces
// them reaches every caller, this platform's code included (a controller's setTitle passes its
// title on through them). The initialisers and the selected-image setter set their values
// directly.
//
// The buttons are views of the private class named exactly "UITabBarButton" (code that walks a
// bar's subviews looks for that name). A tap on a button (simulateTap, as a finger would) makes
// its item the selected one: the tab-bar controller that owns the bar selects the item's
// controller first (through its virtual setSelectedViewController), then the bar's delegate
// hears tabBarDidSelectItem.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/UIControl.h"
#include "platform/ui/UINavigationController.h"

class UITabBar;
class UITabBarController;

enum UITabBarSystemItem : std::int64_t {
  UITabBarSystemItemMore = 0,
  UITabBarSystemItemFavorites = 1,
  UITabBarSystemItemFeatured = 2,
  UITabBarSystemItemTopRated = 3,
  UITabBarSystemItemRecents = 4,
  UITabBarSystemItemContacts = 5,
  UITabBarSystemItemHistory = 6,
  UITabBarSystemItemBookmarks = 7,
  UITabBarSystemItemSearch = 8,
  UITabBarSystemItemDownloads = 9,
  UITabBarSystemItemMostRecent = 10,
  UITabBarSystemItemMostViewed = 11,
};

class UITabBarItem : public NSObject {
  VELNORIA_OBJECT(UITabBarItem, NSObject)
 public:
  UITabBarItem() = default;
  // initWithTitle:image:tag:.
  UITabBarItem(std::string title, std::shared_ptr<UIImage> image, std::int64_t tag);
  // initWithTitle:image:selectedImage:.
  UITabBarItem(std::string title, std::shared_ptr<UIImage> image, std::shared_ptr<UIImage> selectedImage);
  // initWithTabBarSystemItem:tag:: the system item's title ("More", "Favorites", ...).
  UITabBarItem(UITabBarSystemItem systemItem, std::int64_t tag);

  const std::string& title() const { return title_; }
  // Sends "setTitle:".
  void setTitle(const std::string& title);
  std::shared_ptr<UIImage> image() const { return image_; }
  // Sends "setImage:".
  void setImage(const std::shared_ptr<UIImage>& image);
  // The image shown while selected; the image when none is set.
  std::shared_ptr<UIImage> selectedImage() const { return selectedImage_ ? selectedImage_ : image_; }
  void setSelectedImage(std::shared_ptr<UIImage> image);
  std::int64_t tag() const { return tag_; }
  void setTag(std::int64_t t) { tag_ = t; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool e);
  const std::string& badgeValue() const { return badgeValue_; }
  void setBadgeValue(std::string v);

  // By the bar that shows the item: told of changes.
  void setTabBar(const std::shared_ptr<UITabBar>& bar) { bar_ = bar; }

  static void registerMethods(platform::MethodTable<UITabBarItem>& t);
  std::string description() const override;

 private:
  void changed();
  void platformSetTitle(std::string title);
  void platformSetImage(std::shared_ptr<UIImage> image);
  std::string title_;
  std::shared_ptr<UIImage> image_;
  std::shared_ptr<UIImage> selectedImage_;
  std::int64_t tag_ = 0;
  bool enabled_ = true;
  std::string badgeValue_;
  std::weak_ptr<UITabBar> bar_;
};

// One item's button on a tab bar: the item's image (its selected image while selected) above its
// title. Made by the bar.
class UITabBarButton : public UIControl {
  VELNORIA_OBJECT(UITabBarButton, UIControl)
 public:
  UITabBarButton();
  std::shared_ptr<UITabBarItem> item() const { return item_.lock(); }
  void setItem(const std::shared_ptr<UITabBarItem>& item);
  // Shows the item's current title, images and state.
  void refresh();
  std::shared_ptr<UIImageView> imageView() const { return imageView_; }
  std::shared_ptr<UILabel> titleLabel() const { return titleLabel_; }
  void layoutSubviews() override;

 protected:
  void stateDidChange() override { refresh(); }
  void describeDetails(std::string& out) const override;

 private:
  std::weak_ptr<UITabBarItem> item_;
  std::shared_ptr<UIImageView> imageView_;
  std::shared_ptr<UILabel> titleLabel_;
};

// The tab bar's delegate; its call is optional.
class UITabBarDelegate {
 public:
  virtual ~UITabBarDelegate() = default;
  // tabBar:didSelectItem:: a tap on the item's button.
  virtual void tabBarDidSelectItem(UITabBar& /*tabBar*/, const std::shared_ptr<UITabBarItem>& /*item*/) {}
};

class UITabBar : public UIView {
  VELNORIA_OBJECT(UITabBar, UIView)
 public:
  static constexpr CGFloat kHeight = 49;

  // A bar as wide as the main screen, kHeight high.
  UITabBar();
  explicit UITabBar(const CGRect& frame);

  const std::vector<std::shared_ptr<UITabBarItem>>& items() const { return items_; }
  // One button per item (null elements are left out), made at once and placed in equal slots
  // across the bar's width; a selected item no longer listed is forgotten.
  void setItems(std::vector<std::shared_ptr<UITabBarItem>> items);
  void setItemsAnimated(std::vector<std::shared_ptr<UITabBarItem>> items, bool) { setItems(std::move(items)); }
  std::shared_ptr<UITabBarItem> selectedItem() const { return selectedItem_; }
  // An item that is not listed selects nothing.
  void setSelectedItem(const std::shared_ptr<UITabBarItem>& item);
  // The button of the item at the index; null outside the items.
  std::shared_ptr<UITabBarButton> buttonAtIndex(std::size_t index) const;

  std::shared_ptr<UITabBarDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<UITabBarDelegate>& d) { delegate_ = d; }

  std::shared_ptr<UIColor> barTintColor() const { return barTintColor_; }
  void setBarTintColor(std::shared_ptr<UIColor> c) { barTintColor_ = std::move(c); }
  UIBarStyle barStyle() const { return barStyle_; }
  void setBarStyle(UIBarStyle s) { barStyle_ = s; }
  bool isTranslucent() const { return translucent_; }
  void setTranslucent(bool t) { translucent_ = t; }

  // The width asked for (the bar's own when none is) and kHeight.
  CGSize sizeThatFits(CGSize size) const override;
  void layoutSubviews() override;

  // By the tab-bar controller that owns the bar.
  void setOwningController(const std::shared_ptr<UITabBarController>& c) { controller_ = c; }
  // By an item whose look changed.
  void itemDidChange(UITabBarItem* item);
  // By a button: its item was tapped.
  void buttonTapped(UITabBarButton& button);

 protected:
  // The bar's background: its tint, else the platform's colour for the style.
  void drawOwnContent(const CGRect& rect) override;
  void describeDetails(std::string& out) const override;

 private:
  void placeButtons();
  std::vector<std::shared_ptr<UITabBarItem>> items_;
  std::vector<std::shared_ptr<UITabBarButton>> buttons_;  // parallel to items_
  std::shared_ptr<UITabBarItem> selectedItem_;
  std::weak_ptr<UITabBarDelegate> delegate_;
  std::weak_ptr<UITabBarController> controller_;
  std::shared_ptr<UIColor> barTintColor_;
  UIBarStyle barStyle_ = UIBarStyleDefault;
  bool translucent_ = true;
};
