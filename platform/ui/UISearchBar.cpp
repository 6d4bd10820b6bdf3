/*
 * Runs a search box by leaving text, focus and return-key state to an inner text field and
 * relaying that field's events outward. The field calls a private delegate object, which looks up
 * the bar's own delegate at each event and names the bar as sender. Text changes come by a second
 * path, a block on the field's editing-changed event.
 */
#include "platform/ui/UISearchBar.h"

#include <algorithm>

#include "platform/ui/UIScreen.h"

// Passes the search field's calls on to the bar's delegate, with the bar as their sender. The bar
// owns it; the field's actions reach it weakly, so none arrives once the bar is gone.
class UISearchBar::FieldDelegate : public UITextFieldDelegate {
 public:
  explicit FieldDelegate(UISearchBar* bar) : bar_(bar) {}

  bool textFieldShouldBeginEditing(UITextField&) override {
    auto d = bar_->delegate();
    // With no delegate set, or one that has expired, the answer is yes.
    return !d || d->searchBarShouldBeginEditing(*bar_);
  }
  void textFieldDidBeginEditing(UITextField&) override {
    if (auto d = bar_->delegate()) d->searchBarTextDidBeginEditing(*bar_);
  }
  bool textFieldShouldEndEditing(UITextField&) override {
    auto d = bar_->delegate();
    return !d || d->searchBarShouldEndEditing(*bar_);
  }
  void textFieldDidEndEditing(UITextField&) override {
    if (auto d = bar_->delegate()) d->searchBarTextDidEndEditing(*bar_);
  }
  bool textFieldShouldReturn(UITextField&) override {
    if (auto d = bar_->delegate()) d->searchBarSearchButtonClicked(*bar_);
    // The answer is false with or without a delegate; nothing here ends editing.
    return false;
  }
  void textChanged() {
    if (auto d = bar_->delegate()) d->searchBarTextDidChange(*bar_, bar_->text());
  }

 private:
  // Not owning: the bar owns this object, so a shared pointer back would form a cycle.
  UISearchBar* bar_;
};

UISearchBar::UISearchBar() : UISearchBar(CGRectMake(0, 0, UIScreen::mainScreen()->bounds().size.width, kHeight)) {}

UISearchBar::UISearchBar(const CGRect& frame)
    : UIView(frame), field_(std::make_shared<UITextField>()), fieldDelegate_(std::make_shared<FieldDelegate>(this)) {
  field_->setReturnKeyType(UIReturnKeySearch);
  field_->setBorderStyle(UITextBorderStyleRoundedRect);
  field_->setFont(UIFont::systemFontOfSize(14));
  field_->setDelegate(fieldDelegate_);
  // The block lives in the field, which a holder of searchField() may keep longer than the bar, so
  // it must not own the relay.
  std::weak_ptr<FieldDelegate> weak = fieldDelegate_;
  field_->addBlockForControlEvents(
      [weak](UIControl&) {
        if (auto f = weak.lock()) f->textChanged();
      },
      UIControlEventEditingChanged);
  addSubview(field_);
  setNeedsLayout();
}

// The field can outlive the bar, and the relay's plain pointer to the bar would then dangle, so
// the field is detached first.
UISearchBar::~UISearchBar() { field_->setDelegate(nullptr); }

const std::string& UISearchBar::text() const { return field_->text(); }
void UISearchBar::setText(const std::string& text) { field_->setText(text); }
const std::string& UISearchBar::placeholder() const { return field_->placeholder(); }
void UISearchBar::setPlaceholder(std::string p) { field_->setPlaceholder(std::move(p)); }
UIReturnKeyType UISearchBar::returnKeyType() const { return field_->returnKeyType(); }
void UISearchBar::setReturnKeyType(UIReturnKeyType t) { field_->setReturnKeyType(t); }

bool UISearchBar::canBecomeFirstResponder() const { return field_->canBecomeFirstResponder(); }

bool UISearchBar::becomeFirstResponder() {
  // Delegate calls made during the change may drop the last outside reference to the bar; this one
  // holds it until the return.
  auto keep = self();
  return field_->becomeFirstResponder();
}

bool UISearchBar::resignFirstResponder() {
  auto keep = self();
  return field_->resignFirstResponder();
}

bool UISearchBar::simulateTyping(const std::string& text) {
  auto keep = self();
  return canReceiveTouches() && field_->simulateTyping(text);
}

bool UISearchBar::simulateDeleteBackward() {
  auto keep = self();
  return field_->simulateDeleteBackward();
}

bool UISearchBar::simulateSearchButton() {
  if (!isEditing() || (enablesReturnKeyAutomatically_ && text().empty())) return false;
  auto keep = self();
  return field_->simulateReturnKey();
}

CGSize UISearchBar::sizeThatFits(CGSize size) const {
  // Only the width is negotiable: a proposal of 320 by 100 gives 320 by 44, and a zero width falls
  // back to the current one.
  return CGSizeMake(size.width > 0 ? size.width : bounds().size.width, kHeight);
}

void UISearchBar::layoutSubviews() {
  // A bar of 320 by 44 gets a field of 304 by 30; a bar smaller than the margins gets a zero size,
  // not a negative one.
  const CGSize s = bounds().size;
  // The field sits inside the bar with the platform's margins.
  field_->setFrame(CGRectMake(8, 7, std::max<CGFloat>(0, s.width - 16), std::max<CGFloat>(0, s.height - 14)));
}

void UISearchBar::describeDetails(std::string& out) const {
  if (!text().empty()) out += "; text = " + UIDescriptionQuote(text());
  if (style_ == UISearchBarStyleMinimal) out += "; minimal";
  if (isEditing()) out += "; editing";
}
