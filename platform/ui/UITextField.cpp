/*
 * Runs a one-line text field from gaining focus to drawing its caret, along with the keyboard flag
 * that text inputs share. Focus drives editing: becoming first responder asks the delegate, then
 * the did-become hook raises the keyboard and sends the begin events, and resigning sends the
 * matching end events. Typed, deleted and cleared text is put to the delegate and then goes
 * through replace, which edits in UTF-16 units and announces the change, while setText just stores
 * the text. Drawing keeps no layout of its own: the text rectangle, clear button and caret are
 * worked out from the current text, modes and focus.
 */
#include "platform/ui/UITextField.h"

#include <algorithm>
#include <cmath>

#include "platform/home/SharedObject.h"
#include "platform/core/Dispatch.h"
#include "platform/core/NSNotificationCenter.h"
#include "platform/core/Text.h"
#include "platform/ui/NSValue.h"
#include "platform/ui/CGContext.h"
#include "platform/ui/TextDrawing.h"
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
  // The hidden frame sits just below the screen. On a screen 480 high the keyboard moves between y
  // = 480 and y = 480 - 216 = 264, and hiding swaps the begin and end frames.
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
  // The block carries its own show and info, so it reports the change it was queued for, whatever
  // the flag says by then.
  platform::DispatchQueue::main().after(UIKeyboard::kAnimationDuration, [show, info] {
    NSNotificationCenter::defaultCenter()->postNotificationNameObjectUserInfo(
        show ? UIKeyboardDidShowNotification : UIKeyboardDidHideNotification, nullptr, info);
  });
}
}  // namespace

bool UIKeyboard::isVisible() { return keyboardUp(); }

void UIKeyboard::inputDidBeginEditing() {
  if (keyboardUp()) return;
  // Set before posting, so an observer that asks isVisible gets the new state, and one that starts
  // another input doesn't post a second time.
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
  // The text is stored as UTF-8 but ranges count UTF-16 units, so the edit is made on a converted
  // copy.
  std::u16string u = platform::text::toUtf16(text);
  if (range.location > u.size()) range.location = u.size();
  // Compared with the room left, because location + length could overflow. In "abc", {2, 5}
  // becomes {2, 1}, and {9, 1} becomes {3, 0}, which appends.
  if (range.length > u.size() - range.location) range.length = u.size() - range.location;
  u.replace(range.location, range.length, platform::text::toUtf16(replacement));
  text = platform::text::fromUtf16(u);
}

NSRange UITextLastCharacterRange(const std::string& text) {
  std::u16string u = platform::text::toUtf16(text);
  if (u.empty()) return NSMakeRange(0, 0);
  std::size_t len = 1;
  // A low surrogate at the end belongs to a pair, and deleting half of it would leave broken text.
  // For "a😀", three units long, the result is {1, 2}.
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
  // A field that is already editing succeeds without asking the delegate again, so the typing
  // methods can call this first each time.
  if (isFirstResponder()) return true;
  if (!canBecomeFirstResponder()) return false;
  // The delegate may drop the last other reference to the field, so it is held until the call
  // ends.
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
  // Cleared before anyone hears of the start, so the delegate and observers find an empty text.
  // This goes past replace: no should-clear question and no change events.
  if (clearsOnBeginEditing_) text_.clear();
  UIKeyboard::inputDidBeginEditing();
  if (auto d = delegate_.lock()) d->textFieldDidBeginEditing(*this);
  sendActionsForControlEvents(UIControlEventEditingDidBegin);
  NSNotificationCenter::defaultCenter()->postNotificationNameObject(UITextFieldTextDidBeginEditingNotification, keep);
}

// The keyboard is told last, so the delegate, the actions and the observers run before any hide
// notification is posted.
void UITextField::didResignFirstResponder() {
  auto keep = self();
  if (auto d = delegate_.lock()) d->textFieldDidEndEditing(*this);
  sendActionsForControlEvents(UIControlEventEditingDidEnd);
  NSNotificationCenter::defaultCenter()->postNotificationNameObject(UITextFieldTextDidEndEditingNotification, keep);
  // Another field taking over keeps the keyboard up.
  UIKeyboard::inputDidEndEditing(isHandingOverFirstResponder());
}

// Doesn't ask the delegate, so callers must do that first. The text changes before the events go
// out, so handlers read the new value.
void UITextField::replace(NSRange range, const std::string& text) {
  UITextReplaceRange(text_, range, text);
  auto keep = self();
  sendActionsForControlEvents(UIControlEventEditingChanged);
  NSNotificationCenter::defaultCenter()->postNotificationNameObject(UITextFieldTextDidChangeNotification, keep);
}

bool UITextField::simulateTyping(const std::string& text) {
  if (!canReceiveTouches() || !becomeFirstResponder()) return false;
  auto keep = self();
  // Goes by code point, not byte, so an emoji reaches the delegate whole.
  for (char32_t c : platform::ui::decodeUtf8(text)) {
    std::string ch = platform::ui::encodeUtf8(std::u32string(1, c));
    // Measured anew for each character, as the delegate or a change handler may have altered the
    // text. After "a😀" the location is 3, not 2. A refused character is skipped and the rest are
    // still offered.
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
  // Checked after editing has begun, since beginning may have cleared the text. With nothing to
  // select, the whole input is simply typed.
  if (!text_.empty()) {
    // While the selection stands, each key is offered as its replacement.
    const NSRange all = NSMakeRange(0, platform::text::utf16Length(text_));
    if (typed.empty()) {
      if (allows(all, "")) replace(all, "");
      return true;
    }
    // Refused characters leave the selection standing. Typing "x12" over "abc" with a delegate
    // that takes digits: "x" is refused, "1" replaces "abc", and "2" is typed after it, giving
    // "12".
    for (; next < typed.size(); ++next) {
      const std::string ch = platform::ui::encodeUtf8(typed.substr(next, 1));
      if (allows(all, ch)) {
        replace(all, ch);
        ++next;
        break;
      }
    }
  }
  // If no character was allowed, next equals the size, the remainder is empty and the old text
  // stays.
  return simulateTyping(platform::ui::encodeUtf8(typed.substr(std::min(next, typed.size()))));
}

bool UITextField::simulateDeleteBackward() {
  // Unlike typing, this doesn't begin editing: the field must already have focus.
  if (!isFirstResponder() || text_.empty()) return false;
  auto keep = self();
  NSRange last = UITextLastCharacterRange(text_);
  if (auto d = delegate_.lock())
    if (!d->textFieldShouldChangeCharactersInRangeReplacementString(*this, last, "")) return false;
  replace(last, "");
  return true;
}

bool UITextField::simulateClearButton() {
  // Focus isn't required here, because some modes show the button while the field isn't editing.
  // The delegate gets the should-clear question instead of the one about changing characters.
  if (!isClearButtonShown() || !canReceiveTouches()) return false;
  auto keep = self();
  if (auto d = delegate_.lock())
    if (!d->textFieldShouldClear(*this)) return false;
  replace(NSMakeRange(0, platform::text::utf16Length(text_)), "");
  return true;
}

bool UITextField::simulateReturnKey() {
  if (!isFirstResponder()) return false;
  auto keep = self();
  // The field stays first responder unless the delegate or an action resigns it.
  if (auto d = delegate_.lock()) d->textFieldShouldReturn(*this);
  sendActionsForControlEvents(UIControlEventEditingDidEndOnExit);
  return true;
}

CGSize UITextField::sizeThatFits(CGSize) const {
  const std::string& shown = text_.empty() ? placeholder_ : text_;
  CGFloat w = font_->widthOfText(shown);
  // Rounded up so that a fractional size still holds the text: a width of 40.2 gives 41.
  return {std::ceil(w), std::ceil(font_->lineHeight())};
}

bool UITextField::isClearButtonShown() const {
  if (text_.empty()) return false;
  return clearButtonMode_ == UITextFieldViewModeAlways ||
         (clearButtonMode_ == UITextFieldViewModeWhileEditing && isFirstResponder()) ||
         (clearButtonMode_ == UITextFieldViewModeUnlessEditing && !isFirstResponder());
}

std::string UITextField::shownText() const {
  if (!secure_) return text_;
  // One dot for each code point, so a two-byte "é" doesn't give its size away as two dots.
  return platform::ui::encodeUtf8(std::u32string(platform::ui::decodeUtf8(text_).size(), platform::ui::kSecureTextDot));
}

namespace {
constexpr CGFloat kClearButtonSide = 19;
constexpr CGFloat kClearButtonMargin = 6;
}  // namespace

CGRect UITextField::textRectForBounds(const CGRect& b) const {
  const CGFloat side = borderStyle_ == UITextBorderStyleNone ? 0 : borderStyle_ == UITextBorderStyleLine ? 2 : 7;
  CGRect r = CGRectInset(b, side, 0);
  // The button takes 19 + 6 = 25 points. A rounded field 200 wide leaves 200 - 14 = 186 for text,
  // or 161 with the button. The floor of 0 keeps a very narrow field from getting a negative
  // width.
  if (isClearButtonShown()) r.size.width = std::max<CGFloat>(0, r.size.width - kClearButtonSide - kClearButtonMargin);
  return r;
}

CGRect UITextField::clearButtonRectForBounds(const CGRect& b) const {
  // Placed from the outer bounds, not the text rectangle. In a 200 by 30 field the button starts
  // at x = 175, y = 5.5, while the text ends at 168.
  return CGRectMake(CGRectGetMaxX(b) - kClearButtonSide - kClearButtonMargin, CGRectGetMidY(b) - kClearButtonSide / 2,
                    kClearButtonSide, kClearButtonSide);
}

void UITextField::drawOwnContent(const CGRect&) {
  auto ctx = UIGraphicsGetCurrentContext();
  if (!ctx) return;
  const CGRect b = bounds();
  ctx->saveGState();
  switch (borderStyle_) {
    case UITextBorderStyleLine:
      ctx->setStrokeColor(0, 0, 0, 1);
      // A stroke is centred on its path, so the half-point inset keeps a one-point line inside the
      // bounds.
      ctx->strokeRect(CGRectInset(b, 0.5, 0.5));
      break;
    case UITextBorderStyleBezel:
      ctx->setStrokeColor(0.5, 0.5, 0.5, 1);
      ctx->strokeRect(CGRectInset(b, 0.5, 0.5));
      ctx->setStrokeColor(0.75, 0.75, 0.75, 1);
      ctx->strokeRect(CGRectInset(b, 1.5, 1.5));
      break;
    case UITextBorderStyleRoundedRect: {
      auto shape = UIBezierPath::bezierPathWithRoundedRectCornerRadius(CGRectInset(b, 0.5, 0.5), 5);
      ctx->setFillColor(1, 1, 1, 1);
      ctx->beginPath();
      ctx->addPath(*shape);
      ctx->fillPath();
      ctx->setStrokeColor(0.8, 0.8, 0.8, 1);
      // Filling uses up the current path, so the shape is added again for the outline, which is
      // drawn second to lie over the fill.
      ctx->beginPath();
      ctx->addPath(*shape);
      ctx->strokePath();
      break;
    }
    default: break;
  }
  ctx->restoreGState();

  const CGRect textRect = textRectForBounds(b);
  const bool placeholder = text_.empty();
  // The placeholder is shown as it is even in a secure field; dots stand for entered text.
  const std::string shown = placeholder ? placeholder_ : shownText();
  auto color = placeholder ? (placeholderColor_ ? placeholderColor_ : UIColor::colorWithWhiteAlpha(0.7, 1))
                           : (textColor_ ? textColor_ : UIColor::blackColor());
  const CGFloat width = font_->widthOfText(shown);
  platform::ui::TextDrawingOptions options;
  options.alignment = alignment_;
  options.lineBreakMode = NSLineBreakByTruncatingTail;
  // While editing, a text too long for the field shows its end, as the caret is there.
  const bool editing = isFirstResponder();
  // Text 180 wide in a 161-point rectangle is set against the right edge and clipped on the left.
  // Tail truncation would hide the very end being edited.
  if (editing && !placeholder && width > textRect.size.width) {
    options.alignment = NSTextAlignmentRight;
    options.lineBreakMode = NSLineBreakByClipping;
  }
  if (!shown.empty()) {
    ctx->saveGState();
    // The sides are clipped exactly, but two points are added above and below for glyphs that
    // reach past the rectangle.
    ctx->clipToRect(CGRectInset(textRect, 0, -2));
    platform::ui::drawText(platform::ui::styledCharacters(shown, font_, color), textRect, 1, options);
    ctx->restoreGState();
  }
  if (editing) {
    // The caret after the text.
    CGFloat x = textRect.origin.x + (placeholder ? 0 : std::min(width, textRect.size.width));
    // The caret must follow the alignment used for the text. Centred text 60 wide in a rectangle
    // from 7 to 168 puts it at 87.5 + 30 = 117.5. Centred text that is too wide keeps the first
    // value, the right edge, matching the switch to right alignment above.
    if (placeholder && alignment_ == NSTextAlignmentCenter) x = CGRectGetMidX(textRect);
    else if (placeholder && alignment_ == NSTextAlignmentRight) x = CGRectGetMaxX(textRect);
    else if (!placeholder && alignment_ == NSTextAlignmentCenter && width <= textRect.size.width)
      x = CGRectGetMidX(textRect) + width / 2;
    else if (!placeholder && alignment_ == NSTextAlignmentRight) x = CGRectGetMaxX(textRect);
    const CGFloat h = font_->lineHeight();
    ctx->saveGState();
    ctx->setFillColorWithColor(tintColor());
    ctx->fillRect(CGRectMake(x, CGRectGetMidY(textRect) - h / 2, 2, h));
    ctx->restoreGState();
  }
  if (isClearButtonShown()) {
    // The 19-point square shrinks to a 14-point disc, and the further inset of 4.5 leaves a
    // 5-point cross inside it.
    const CGRect c = CGRectInset(clearButtonRectForBounds(b), 2.5, 2.5);
    ctx->saveGState();
    ctx->setFillColor(0.7, 0.7, 0.7, 1);
    ctx->beginPath();
    ctx->addEllipseInRect(c);
    ctx->fillPath();
    ctx->setStrokeColor(1, 1, 1, 1);
    ctx->setLineWidth(1.5);
    ctx->setLineCap(kCGLineCapRound);
    const CGRect x = CGRectInset(c, 4.5, 4.5);
    ctx->beginPath();
    ctx->moveToPoint(x.origin);
    ctx->addLineToPoint({CGRectGetMaxX(x), CGRectGetMaxY(x)});
    ctx->moveToPoint({CGRectGetMaxX(x), x.origin.y});
    ctx->addLineToPoint({x.origin.x, CGRectGetMaxY(x)});
    ctx->strokePath();
    ctx->restoreGState();
  }
}

void UITextField::describeDetails(std::string& out) const {
  // Uses the shown text, so a secure field's description holds dots and not what was typed.
  if (!text_.empty()) out += "; text = " + UIDescriptionQuote(shownText());
  if (!placeholder_.empty()) out += "; placeholder = " + UIDescriptionQuote(placeholder_);
  if (isFirstResponder()) out += "; editing";
  UIControl::describeDetails(out);
}
