#include "platform/ui/UITextField.h"

#include <algorithm>
#include <cmath>

#include "platform/home/SharedObject.h"
#include "platform/core/Dispatch.h"
#include "platform/core/NSNotificationCenter.h"
#include "platform/core/Text.h"
#include "platform/ui/NSValue.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/UIScreen.h"

// ---- keyboard

namespace {
// Whether the keyboard is up (main thread).
bool& keyboardUp() {
  static auto& slot = platform::SharedValue<bool>::make();
  return slot.unlocked();
}

void postKeyboard(bool show) {
  CGRect screen = UIScreen::mainScreen()->bounds();
  CGRect shown = CGRectMake(0, screen.size.height - UIKeyboard::kHeight, screen.size.width, UIKeyboard::kHeight);
  CGRect hidden = CGRectMake(0, screen.size.height, screen.size.width, UIKeyboard::kHeight);
  auto info = NSDictionary::make({
      {UIKeyboardFrameBeginUserInfoKey, NSValue::valueWithCGRect(show ? hidden : shown)},
      {UIKeyboardFrameEndUserInfoKey, NSValue::valueWithCGRect(show ? shown : hidden)},
      {UIKeyboardAnimationDurationUserInfoKey, NSNumber::make(UIKeyboard::kAnimationDuration)},
      {UIKeyboardAnimationCurveUserInfoKey, NSNumber::make(7)},
  });
  auto center = NSNotificationCenter::defaultCenter();
  center->postNotificationNameObjectUserInfo(show ? UIKeyboardWillShowNotification : UIKeyboardWillHideNotification,
                                             nullptr, info);
  platform::DispatchQueue::main().after(UIKeyboard::kAnimationDuration, [show, info] {
    NSNotificationCenter::defaultCenter()->postNotificationNameObjectUserInfo(
        show ? UIKeyboardDidShowNotification : UIKeyboardDidHideNotification, nullptr, info);
  });
}
}  // namespace

bool UIKeyboard::isVisible() { return keyboardUp(); }

void UIKeyboard::inputDidBeginEditing() {
  if (keyboardUp()) return;
  keyboardUp() = true;
  postKeyboard(true);
}

void UIKeyboard::inputDidEndEditing(bool handingOver) {
  if (!keyboardUp() || handingOver) return;
  keyboardUp() = false;
  postKeyboard(false);
}

// ---- editing helpers

void UITextReplaceRange(std::string& text, NSRange range, const std::string& replacement) {
  std::u16string u = platform::text::toUtf16(text);
  if (range.location > u.size()) range.location = u.size();
  if (range.length > u.size() - range.location) range.length = u.size() - range.location;
  u.replace(range.location, range.length, platform::text::toUtf16(replacement));
  text = platform::text::fromUtf16(u);
}

NSRange UITextLastCharacterRange(const std::string& text) {
  std::u16string u = platform::text::toUtf16(text);
  if (u.empty()) return NSMakeRange(0, 0);
  std::size_t len = 1;
  if (u.size() >= 2 && u.back() >= 0xDC00 && u.back() <= 0xDFFF) len = 2;
  return NSMakeRange(u.size() - len, len);
}

// ---- text field

UITextField::UITextField() : UITextField(CGRectZero) {}

UITextField::UITextField(const CGRect& frame)
    : UIControl(frame), font_(UIFont::systemFontOfSize(17)), textColor_(UIColor::blackColor()) {}

void UITextField::setText(const std::string& text) { text_ = text; }

bool UITextField::canBecomeFirstResponder() const { return isEnabled() && !isHidden(); }

bool UITextField::becomeFirstResponder() {
  if (isFirstResponder()) return true;
  if (!canBecomeFirstResponder()) return false;
  auto keep = self();
  if (auto d = delegate_.lock())
    if (!d->textFieldShouldBeginEditing(*this)) return false;
  return UIResponder::becomeFirstResponder();
}

bool UITextField::canResignFirstResponder() const {
  auto d = delegate_.lock();
  return !d || d->textFieldShouldEndEditing(const_cast<UITextField&>(*this));
}

void UITextField::didBecomeFirstResponder() {
  auto keep = self();
  if (clearsOnBeginEditing_) text_.clear();
  UIKeyboard::inputDidBeginEditing();
  if (auto d = delegate_.lock()) d->textFieldDidBeginEditing(*this);
  sendActionsForControlEvents(UIControlEventEditingDidBegin);
  NSNotificationCenter::defaultCenter()->postNotificationNameObject(UITextFieldTextDidBeginEditingNotification, keep);
}

void UITextField::didResignFirstResponder() {
  auto keep = self();
  if (auto d = delegate_.lock()) d->textFieldDidEndEditing(*this);
  sendActionsForControlEvents(UIControlEventEditingDidEnd);
  NSNotificationCenter::defaultCenter()->postNotificationNameObject(UITextFieldTextDidEndEditingNotification, keep);
  // Another field taking over keeps the keyboard up.
  UIKeyboard::inputDidEndEditing(isHandingOverFirstResponder());
}

void UITextField::replace(NSRange range, const std::string& text) {
  UITextReplaceRange(text_, range, text);
  auto keep = self();
  sendActionsForControlEvents(UIControlEventEditingChanged);
  NSNotificationCenter::defaultCenter()->postNotificationNameObject(UITextFieldTextDidChangeNotification, keep);
}

bool UITextField::simulateTyping(const std::string& text) {
  if (!canReceiveTouches() || !becomeFirstResponder()) return false;
  auto keep = self();
  for (char32_t c : platform::ui::decodeUtf8(text)) {
    std::string ch = platform::ui::encodeUtf8(std::u32string(1, c));
    NSRange end = NSMakeRange(platform::text::utf16Length(text_), 0);
    if (auto d = delegate_.lock())
      if (!d->textFieldShouldChangeCharactersInRangeReplacementString(*this, end, ch)) continue;
    replace(end, ch);
  }
  return true;
}

bool UITextField::simulateSelectAllAndType(const std::string& text) {
  if (!canReceiveTouches() || !becomeFirstResponder()) return false;
  auto keep = self();
  auto allows = [this](NSRange range, const std::string& replacement) {
    auto d = delegate_.lock();
    return !d || d->textFieldShouldChangeCharactersInRangeReplacementString(*this, range, replacement);
  };
  const std::u32string typed = platform::ui::decodeUtf8(text);
  std::size_t next = 0;
  if (!text_.empty()) {
    // While the selection stands, each key is offered as its replacement.
    const NSRange all = NSMakeRange(0, platform::text::utf16Length(text_));
    if (typed.empty()) {
      if (allows(all, "")) replace(all, "");
      return true;
    }
    for (; next < typed.size(); ++next) {
      const std::string ch = platform::ui::encodeUtf8(typed.substr(next, 1));
      if (allows(all, ch)) {
        replace(all, ch);
        ++next;
        break;
      }
    }
  }
  return simulateTyping(platform::ui::encodeUtf8(typed.substr(std::min(next, typed.size()))));
}

bool UITextField::simulateDeleteBackward() {
  if (!isFirstResponder() || text_.empty()) return false;
  auto keep = self();
  NSRange last = UITextLastCharacterRange(text_);
  if (auto d = delegate_.lock())
    if (!d->textFieldShouldChangeCharactersInRangeReplacementString(*this, last, "")) return false;
  replace(last, "");
  return true;
}

bool UITextField::simulateClearButton() {
  const bool shown = clearButtonMode_ == UITextFieldViewModeAlways ||
                     (clearButtonMode_ == UITextFieldViewModeWhileEditing && isFirstResponder()) ||
                     (clearButtonMode_ == UITextFieldViewModeUnlessEditing && !isFirstResponder());
  if (!shown || text_.empty() || !canReceiveTouches()) return false;
  auto keep = self();
  if (auto d = delegate_.lock())
    if (!d->textFieldShouldClear(*this)) return false;
  replace(NSMakeRange(0, platform::text::utf16Length(text_)), "");
  return true;
}

bool UITextField::simulateReturnKey() {
  if (!isFirstResponder()) return false;
  auto keep = self();
  if (auto d = delegate_.lock()) d->textFieldShouldReturn(*this);
  sendActionsForControlEvents(UIControlEventEditingDidEndOnExit);
  return true;
}

CGSize UITextField::sizeThatFits(CGSize) const {
  const std::string& shown = text_.empty() ? placeholder_ : text_;
  CGFloat w = font_->widthOfText(shown);
  return {std::ceil(w), std::ceil(font_->lineHeight())};
}

void UITextField::describeDetails(std::string& out) const {
  if (!text_.empty()) out += "; text = " + UIDescriptionQuote(secure_ ? std::string(platform::text::utf16Length(text_), '*') : text_);
  if (!placeholder_.empty()) out += "; placeholder = " + UIDescriptionQuote(placeholder_);
  if (isFirstResponder()) out += "; editing";
  UIControl::describeDetails(out);
}
