/*
 * Ties tab items to the buttons that show them. setItems builds one button per item, and items_
 * and buttons_ stay parallel, so an index found in one is used in the other without a check. A
 * change to an item travels through changed() to its bar and on to the matching button's refresh.
 * A tap travels from the button to buttonTapped, then to the owning controller or straight to the
 * bar's selection, and last to the delegate. Items point to the bar, and buttons to their item,
 * through weak references, so ownership runs one way only.
 */
#include "platform/ui/UITabBar.h"

#include <algorithm>

#include "platform/ui/UIScreen.h"
#include "platform/ui/UITabBarController.h"

// ---- item

UITabBarItem::UITabBarItem(std::string title, std::shared_ptr<UIImage> image, std::int64_t tag)
    : title_(std::move(title)), image_(std::move(image)), tag_(tag) {}

UITabBarItem::UITabBarItem(std::string title, std::shared_ptr<UIImage> image, std::shared_ptr<UIImage> selectedImage)
    : title_(std::move(title)), image_(std::move(image)), selectedImage_(std::move(selectedImage)) {}

UITabBarItem::UITabBarItem(UITabBarSystemItem systemItem, std::int64_t tag) : tag_(tag) {
  static const char* const kTitles[] = {"More",      "Favorites", "Featured",  "Top Rated", "Recents",     "Contacts",
                                        "History",   "Bookmarks", "Search",    "Downloads", "Most Recent", "Most Viewed"};
  // A value outside 0 to 11 leaves the title empty instead of reading past the table.
  if (systemItem >= 0 && systemItem < 12) title_ = kTitles[systemItem];
}

void UITabBarItem::registerMethods(platform::MethodTable<UITabBarItem>& t) {
  t.method("setTitle:", &UITabBarItem::platformSetTitle);
  t.method("setImage:", &UITabBarItem::platformSetImage);
}

void UITabBarItem::setTitle(const std::string& title) { performSelector("setTitle:", {NSString::make(title)}); }

void UITabBarItem::setImage(const std::shared_ptr<UIImage>& image) { performSelector("setImage:", {image}); }

void UITabBarItem::platformSetTitle(std::string title) {
  title_ = std::move(title);
  changed();
}

void UITabBarItem::platformSetImage(std::shared_ptr<UIImage> image) {
  image_ = std::move(image);
  changed();
}

void UITabBarItem::setSelectedImage(std::shared_ptr<UIImage> image) {
  selectedImage_ = std::move(image);
  changed();
}

void UITabBarItem::setEnabled(bool e) {
  enabled_ = e;
  changed();
}

void UITabBarItem::setBadgeValue(std::string v) {
  badgeValue_ = std::move(v);
  changed();
}

// An item on no bar, or whose bar is gone, only stores its new value; a button made for it later
// reads it from there.
void UITabBarItem::changed() {
  if (auto bar = bar_.lock()) bar->itemDidChange(this);
}

std::string UITabBarItem::description() const {
  std::string out = "<UITabBarItem";
  if (!title_.empty()) out += ": " + UIDescriptionQuote(title_);
  else if (image_) out += ": " + image_->description();
  return out + ">";
}

// ---- button

UITabBarButton::UITabBarButton()
    : imageView_(std::make_shared<UIImageView>()), titleLabel_(std::make_shared<UILabel>()) {
  titleLabel_->setFont(UIFont::systemFontOfSize(10));
  titleLabel_->setTextAlignment(NSTextAlignmentCenter);
  addSubview(imageView_);
  addSubview(titleLabel_);
}

void UITabBarButton::setItem(const std::shared_ptr<UITabBarItem>& item) {
  item_ = item;
  refresh();
}

void UITabBarButton::refresh() {
  auto item = item_.lock();
  // The button does not own its item, so once the item is gone the button keeps what it last
  // showed.
  if (!item) return;
  imageView_->setImage(isSelected() ? item->selectedImage() : item->image());
  titleLabel_->setText(item->title());
  // The selected item's title in the tint, the others grey.
  titleLabel_->setTextColor(isSelected() ? tintColor() : UIColor::colorWithWhiteAlpha(0.57, 1));
  // Set only when it differs: stateDidChange calls refresh again, and an unconditional set here
  // could go round without end.
  if (isEnabled() != item->isEnabled()) setEnabled(item->isEnabled());
  setNeedsLayout();
}

// Centres the image in the room above the title. A titled button 49 high leaves an image at most
// 49 - 12 - 2 = 35; a 30 by 30 image then gets its top at (49 - 12 - 30) / 2 = 3.5, and the label
// starts at 36. An image too large is cut to the limits in width and height separately.
void UITabBarButton::layoutSubviews() {
  const CGSize b = bounds().size;
  const bool titled = !titleLabel_->text().empty();
  const CGFloat labelHeight = titled ? 12 : 0;
  CGSize image = imageView_->image() ? imageView_->image()->size() : CGSizeZero;
  image.width = std::min(image.width, b.width);
  image.height = std::min(image.height, std::max<CGFloat>(0, b.height - labelHeight - 2));
  const CGFloat top = std::max<CGFloat>(0, (b.height - labelHeight - image.height) / 2);
  imageView_->setFrame(CGRectMake((b.width - image.width) / 2, top, image.width, image.height));
  titleLabel_->setHidden(!titled);
  titleLabel_->setFrame(CGRectMake(0, b.height - labelHeight - 1, b.width, labelHeight));
}

void UITabBarButton::describeDetails(std::string& out) const {
  if (auto item = item_.lock(); item && !item->title().empty()) out += "; title = " + UIDescriptionQuote(item->title());
  if (isSelected()) out += "; selected";
}

// ---- bar

UITabBar::UITabBar() : UITabBar(CGRectMake(0, 0, UIScreen::mainScreen()->bounds().size.width, kHeight)) {}

UITabBar::UITabBar(const CGRect& frame) : UIView(frame) {}

void UITabBar::setItems(std::vector<std::shared_ptr<UITabBarItem>> items) {
  // Nulls go before anything is built, so that each button has an item and the two lists stay
  // parallel.
  std::erase(items, nullptr);
  for (auto& b : buttons_)
    if (isDirectSubview(b)) b->removeFromSuperview();
  buttons_.clear();
  items_ = std::move(items);
  if (selectedItem_ && std::find(items_.begin(), items_.end(), selectedItem_) == items_.end()) selectedItem_.reset();
  // Null while no shared pointer holds the bar; the items are then not tied to it, and the buttons
  // made here do nothing when tapped.
  auto me = selfAs<UITabBar>();
  // The bar owns the button and the button owns its block, so a strong reference in the block
  // would keep the bar alive forever.
  std::weak_ptr<UITabBar> weak = me;
  for (const auto& item : items_) {
    if (me) item->setTabBar(me);
    auto button = std::make_shared<UITabBarButton>();
    // Selected before the item is given, so that setItem's refresh already picks the right image
    // and title colour.
    button->setSelected(item == selectedItem_);
    button->setItem(item);
    button->addBlockForControlEvents(
        [weak](UIControl& c) {
          if (auto bar = weak.lock()) bar->buttonTapped(static_cast<UITabBarButton&>(c));
        },
        UIControlEventTouchUpInside);
    buttons_.push_back(button);
    addSubview(button);
  }
  placeButtons();
}

void UITabBar::setSelectedItem(const std::shared_ptr<UITabBarItem>& item) {
  // A null item passes this test and clears the selection, while an unlisted one leaves the
  // present selection alone.
  if (item && std::find(items_.begin(), items_.end(), item) == items_.end()) return;
  selectedItem_ = item;
  for (std::size_t i = 0; i < items_.size(); ++i) buttons_[i]->setSelected(items_[i] == selectedItem_);
}

std::shared_ptr<UITabBarButton> UITabBar::buttonAtIndex(std::size_t index) const {
  return index < buttons_.size() ? buttons_[index] : nullptr;
}

CGSize UITabBar::sizeThatFits(CGSize size) const {
  return CGSizeMake(size.width > 0 ? size.width : bounds().size.width, kHeight);
}

void UITabBar::placeButtons() {
  if (buttons_.empty()) return;
  const CGSize b = bounds().size;
  // Four items on a bar 320 wide get slots of 80, starting at 0, 80, 160 and 240.
  const CGFloat slot = b.width / static_cast<CGFloat>(buttons_.size());
  for (std::size_t i = 0; i < buttons_.size(); ++i)
    buttons_[i]->setFrame(CGRectMake(slot * static_cast<CGFloat>(i), 0, slot, b.height));
}

void UITabBar::layoutSubviews() { placeButtons(); }

// An item dropped by setItems still points to this bar; it matches nothing here, and its change is
// ignored. An item listed twice has both its buttons refreshed.
void UITabBar::itemDidChange(UITabBarItem* item) {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i].get() == item) buttons_[i]->refresh();
}

void UITabBar::buttonTapped(UITabBarButton& button) {
  auto item = button.item();
  if (!item) return;
  // The controller's and the delegate's code may release the bar, which is still needed for the
  // last call.
  auto keep = self();
  // With a controller the bar does not select the item itself. The controller's
  // setSelectedViewController does so, and a subclass that declines the tab thus leaves the old
  // button selected.
  if (auto c = controller_.lock()) c->selectTappedItem(item);
  else setSelectedItem(item);
  // Sent for each tap that has an item, also when that item was selected already.
  if (auto d = delegate()) d->tabBarDidSelectItem(*this, item);
}

void UITabBar::drawOwnContent(const CGRect& rect) { UIBarFillBackground(rect, barTintColor_, barStyle_, translucent_); }

void UITabBar::describeDetails(std::string& out) const {
  if (selectedItem_ && !selectedItem_->title().empty()) out += "; selected = " + UIDescriptionQuote(selectedItem_->title());
}
