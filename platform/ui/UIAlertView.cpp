#include "platform/ui/UIAlertView.h"

#include <algorithm>

#include "platform/home/SharedObject.h"
#include "platform/core/ThreadChecks.h"

namespace {
// The alerts on screen, oldest first (main thread).
std::vector<std::shared_ptr<UIModalAlert>>& shown() {
  static auto& slot = platform::SharedValue<std::vector<std::shared_ptr<UIModalAlert>>>::make();
  return slot.unlocked();
}
}  // namespace

// ---- shared

std::vector<std::shared_ptr<UIModalAlert>> UIModalAlert::shownAlerts() { return shown(); }

std::shared_ptr<UIModalAlert> UIModalAlert::topmostAlert() { return shown().empty() ? nullptr : shown().back(); }

std::string UIModalAlert::buttonTitleAtIndex(std::int64_t index) const {
  if (index < 0 || index >= numberOfButtons()) return {};
  return buttons_[static_cast<std::size_t>(index)];
}

std::int64_t UIModalAlert::addButtonWithTitle(const std::string& title) {
  buttons_.push_back(title);
  return numberOfButtons() - 1;
}

bool UIModalAlert::isVisible() const {
  return std::any_of(shown().begin(), shown().end(), [&](const auto& a) { return a.get() == this; });
}

void UIModalAlert::present() {
  platform::assertMainThread();
  auto me = std::static_pointer_cast<UIModalAlert>(self());
  if (!me || isVisible()) return;
  notifyWillPresent();
  shown().push_back(me);
  notifyDidPresent();
}

bool UIModalAlert::tapButtonWithTitle(const std::string& title) {
  auto it = std::find(buttons_.begin(), buttons_.end(), title);
  if (it == buttons_.end()) return false;
  return tapButtonAtIndex(it - buttons_.begin());
}

bool UIModalAlert::tapButtonAtIndex(std::int64_t index) {
  if (!isVisible() || index < 0 || index >= numberOfButtons()) return false;
  auto keep = self();
  notifyClicked(index);
  dismissWithClickedButtonIndexAnimated(index, true);
  return true;
}

void UIModalAlert::dismissWithClickedButtonIndexAnimated(std::int64_t index, bool) {
  platform::assertMainThread();
  if (!isVisible()) return;
  auto keep = self();
  notifyWillDismiss(index);
  auto& s = shown();
  s.erase(std::remove_if(s.begin(), s.end(), [&](const auto& a) { return a.get() == this; }), s.end());
  notifyDidDismiss(index);
}

void UIModalAlert::describeDetails(std::string& out) const {
  if (!title_.empty()) out += "; title = " + UIDescriptionQuote(title_);
  if (auto m = messageText(); !m.empty()) out += "; message = " + UIDescriptionQuote(m);
  std::string b;
  for (const auto& t : buttons_) b += (b.empty() ? "" : ", ") + UIDescriptionQuote(t);
  out += "; buttons = [" + b + "]";
}

// ---- alert view

UIAlertView::UIAlertView(const std::string& title, const std::string& message,
                         const std::shared_ptr<UIAlertViewDelegate>& delegate, const std::string& cancelButtonTitle,
                         const std::vector<std::string>& otherButtonTitles)
    : message_(message), delegate_(delegate) {
  title_ = title;
  if (!cancelButtonTitle.empty()) cancelIndex_ = addButtonWithTitle(cancelButtonTitle);
  for (const auto& t : otherButtonTitles) addButtonWithTitle(t);
}

std::int64_t UIAlertView::firstOtherButtonIndex() const {
  const std::int64_t first = cancelIndex_ == 0 ? 1 : 0;
  return first < numberOfButtons() ? first : -1;
}

void UIAlertView::notifyWillPresent() {
  if (auto d = delegate_.lock()) d->willPresentAlertView(*this);
}
void UIAlertView::notifyDidPresent() {
  if (auto d = delegate_.lock()) d->didPresentAlertView(*this);
}
void UIAlertView::notifyClicked(std::int64_t i) {
  if (auto d = delegate_.lock()) d->alertViewClickedButtonAtIndex(*this, i);
}
void UIAlertView::notifyWillDismiss(std::int64_t i) {
  if (auto d = delegate_.lock()) d->alertViewWillDismissWithButtonIndex(*this, i);
}
void UIAlertView::notifyDidDismiss(std::int64_t i) {
  if (auto d = delegate_.lock()) d->alertViewDidDismissWithButtonIndex(*this, i);
}

// ---- action sheet

UIActionSheet::UIActionSheet(const std::string& title, const std::shared_ptr<UIActionSheetDelegate>& delegate,
                             const std::string& cancelButtonTitle, const std::string& destructiveButtonTitle,
                             const std::vector<std::string>& otherButtonTitles)
    : delegate_(delegate) {
  title_ = title;
  if (!destructiveButtonTitle.empty()) destructiveIndex_ = addButtonWithTitle(destructiveButtonTitle);
  for (const auto& t : otherButtonTitles) {
    std::int64_t i = addButtonWithTitle(t);
    if (firstOtherIndex_ < 0) firstOtherIndex_ = i;
  }
  if (!cancelButtonTitle.empty()) cancelIndex_ = addButtonWithTitle(cancelButtonTitle);
}

void UIActionSheet::showInView(const std::shared_ptr<UIView>& view) {
  view_ = view;
  present();
}

void UIActionSheet::notifyWillPresent() {
  if (auto d = delegate_.lock()) d->willPresentActionSheet(*this);
}
void UIActionSheet::notifyDidPresent() {
  if (auto d = delegate_.lock()) d->didPresentActionSheet(*this);
}
void UIActionSheet::notifyClicked(std::int64_t i) {
  if (auto d = delegate_.lock()) d->actionSheetClickedButtonAtIndex(*this, i);
}
void UIActionSheet::notifyWillDismiss(std::int64_t i) {
  if (auto d = delegate_.lock()) d->actionSheetWillDismissWithButtonIndex(*this, i);
}
void UIActionSheet::notifyDidDismiss(std::int64_t i) {
  if (auto d = delegate_.lock()) d->actionSheetDidDismissWithButtonIndex(*this, i);
}
