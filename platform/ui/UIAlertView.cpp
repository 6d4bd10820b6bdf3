#include "platform/ui/UIAlertView.h"

#include <algorithm>
#include <cmath>

#include "platform/core/ThreadChecks.h"
#include "platform/home/SharedObject.h"
#include "platform/ui/CGContext.h"
#include "platform/ui/TextDrawing.h"
#include "platform/ui/UIFont.h"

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
  auto me = selfAs<UIModalAlert>();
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

// ---- drawing

namespace {
std::shared_ptr<UIColor> buttonBlue() { return UIColor::colorWithRedGreenBlueAlpha(0, 0.48, 1, 1); }

void fillRounded(CGContext& ctx, const CGRect& r, CGFloat radius, CGFloat white) {
  ctx.saveGState();
  ctx.setFillColor(white, white, white, 1);
  ctx.beginPath();
  ctx.addPath(*UIBezierPath::bezierPathWithRoundedRectCornerRadius(r, radius));
  ctx.fillPath();
  ctx.restoreGState();
}

void hairline(CGContext& ctx, const CGRect& r) {
  ctx.saveGState();
  ctx.setFillColor(0.8, 0.8, 0.8, 1);
  ctx.fillRect(r);
  ctx.restoreGState();
}

// The height a text takes wrapped at the width.
CGFloat textHeight(const std::string& text, const std::shared_ptr<UIFont>& font, CGFloat width) {
  if (text.empty()) return 0;
  platform::ui::TextLayoutOptions o;
  o.maxWidth = width;
  return std::ceil(platform::ui::layoutText({{platform::ui::decodeUtf8(text), font, 0}}, o).size.height);
}

void drawLines(const std::string& text, const std::shared_ptr<UIFont>& font, const std::shared_ptr<UIColor>& color,
               const CGRect& rect, std::size_t maxLines) {
  platform::ui::TextDrawingOptions o;
  o.alignment = NSTextAlignmentCenter;
  o.lineBreakMode = maxLines == 1 ? NSLineBreakByTruncatingTail : NSLineBreakByWordWrapping;
  platform::ui::drawText(platform::ui::styledCharacters(text, font, color), rect, maxLines, o);
}
}  // namespace

void UIModalAlert::drawOnScreen(CGSize screen) const {
  auto ctx = UIGraphicsGetCurrentContext();
  if (!ctx || !(screen.width > 0) || !(screen.height > 0)) return;
  ctx->saveGState();
  ctx->setFillColor(0, 0, 0, 0.4);
  ctx->fillRect(CGRect{CGPointZero, screen});
  const auto* sheet = dynamic_cast<const UIActionSheet*>(this);
  const CGFloat pixel = 0.5;
  if (!sheet) {
    constexpr CGFloat kWidth = 270, kPad = 16, kButton = 44;
    const CGFloat inner = kWidth - 2 * kPad;
    auto titleFont = UIFont::boldSystemFontOfSize(17), messageFont = UIFont::systemFontOfSize(13);
    const std::string message = messageText();
    const CGFloat th = textHeight(title_, titleFont, inner), mh = textHeight(message, messageFont, inner);
    const CGFloat textBlock = 20 + th + (th > 0 && mh > 0 ? 4 : 0) + mh + 20;
    const bool sideBySide = buttons_.size() == 2;
    const CGFloat buttonsHeight = buttons_.empty() ? 0 : kButton * (sideBySide ? 1 : static_cast<CGFloat>(buttons_.size()));
    const CGFloat height = textBlock + buttonsHeight;
    const CGRect box = CGRectMake(std::round((screen.width - kWidth) / 2), std::round((screen.height - height) / 2), kWidth, height);
    fillRounded(*ctx, box, 13, 0.97);
    CGFloat y = box.origin.y + 20;
    if (th > 0) drawLines(title_, titleFont, UIColor::blackColor(), CGRectMake(box.origin.x + kPad, y, inner, th), 0);
    y += th + (th > 0 && mh > 0 ? 4 : 0);
    if (mh > 0) drawLines(message, messageFont, UIColor::blackColor(), CGRectMake(box.origin.x + kPad, y, inner, mh), 0);
    y = box.origin.y + textBlock;
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
      const bool cancel = static_cast<std::int64_t>(i) == cancelIndex_;
      CGRect cell = sideBySide ? CGRectMake(box.origin.x + kWidth / 2 * static_cast<CGFloat>(i), y, kWidth / 2, kButton)
                               : CGRectMake(box.origin.x, y + kButton * static_cast<CGFloat>(i), kWidth, kButton);
      hairline(*ctx, CGRectMake(cell.origin.x, cell.origin.y, cell.size.width, pixel));
      if (sideBySide && i == 1) hairline(*ctx, CGRectMake(cell.origin.x, cell.origin.y, pixel, kButton));
      drawLines(buttons_[i], cancel ? UIFont::boldSystemFontOfSize(17) : UIFont::systemFontOfSize(17), buttonBlue(),
                CGRectInset(cell, 8, 0), 1);
    }
  } else {
    constexpr CGFloat kMargin = 8, kButton = 57;
    const CGFloat width = screen.width - 2 * kMargin;
    auto titleFont = UIFont::systemFontOfSize(13);
    const CGFloat th = textHeight(title_, titleFont, width - 32);
    const CGFloat titleBlock = th > 0 ? th + 28 : 0;
    std::vector<std::size_t> group;
    for (std::size_t i = 0; i < buttons_.size(); ++i)
      if (static_cast<std::int64_t>(i) != cancelIndex_) group.push_back(i);
    const bool hasCancel = cancelIndex_ >= 0 && cancelIndex_ < numberOfButtons();
    const CGFloat groupHeight = titleBlock + kButton * static_cast<CGFloat>(group.size());
    const CGFloat total = groupHeight + (hasCancel ? kMargin + kButton : 0) + kMargin;
    CGFloat y = screen.height - total;
    auto drawButton = [&](std::size_t i, const CGRect& cell, bool line) {
      if (line) hairline(*ctx, CGRectMake(cell.origin.x, cell.origin.y, cell.size.width, pixel));
      const bool cancel = static_cast<std::int64_t>(i) == cancelIndex_;
      auto color = static_cast<std::int64_t>(i) == sheet->destructiveButtonIndex() ? UIColor::redColor() : buttonBlue();
      drawLines(buttons_[i], cancel ? UIFont::boldSystemFontOfSize(20) : UIFont::systemFontOfSize(20), color,
                CGRectInset(cell, 8, 0), 1);
    };
    if (groupHeight > 0) {
      fillRounded(*ctx, CGRectMake(kMargin, y, width, groupHeight), 13, 0.97);
      if (th > 0) drawLines(title_, titleFont, UIColor::grayColor(), CGRectMake(kMargin + 16, y + 14, width - 32, th), 0);
      for (std::size_t k = 0; k < group.size(); ++k)
        drawButton(group[k], CGRectMake(kMargin, y + titleBlock + kButton * static_cast<CGFloat>(k), width, kButton),
                   k > 0 || titleBlock > 0);
      y += groupHeight + kMargin;
    }
    if (hasCancel) {
      fillRounded(*ctx, CGRectMake(kMargin, y, width, kButton), 13, 1);
      drawButton(static_cast<std::size_t>(cancelIndex_), CGRectMake(kMargin, y, width, kButton), false);
    }
  }
  ctx->restoreGState();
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
