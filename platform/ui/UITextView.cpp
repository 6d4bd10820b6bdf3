/*
 * Keeps a text, its font and the scrollable content size in step, and runs editing through the
 * responder chain. Each change of text or font, and each layout pass, goes through
 * fitContentToText. Edits made by the simulate methods all go through change, which asks the
 * delegate, replaces, refits, then reports to the delegate and the notification centre. Code that
 * calls setText skips the delegate and the notification.
 */
#include "platform/ui/UITextView.h"

#include <algorithm>

#include "platform/core/NSNotificationCenter.h"
#include "platform/core/Text.h"
#include "platform/ui/CGContext.h"
#include "platform/ui/TextDrawing.h"
#include "platform/ui/TextLayout.h"

namespace {
constexpr CGFloat kInsetTop = 8, kInsetBottom = 8, kInsetLeft = 5;
}  // namespace

UITextView::UITextView() : UITextView(CGRectZero) {}

UITextView::UITextView(const CGRect& frame)
    : UIScrollView(frame), font_(UIFont::systemFontOfSize(12)), textColor_(UIColor::blackColor()) {}

void UITextView::setText(const std::string& text) {
  text_ = text;
  fitContentToText();
}

void UITextView::setFont(std::shared_ptr<UIFont> f) {
  // A null font becomes the 12-point system font, so layout and drawing have a font to work with.
  font_ = f ? std::move(f) : UIFont::systemFontOfSize(12);
  fitContentToText();
}

void UITextView::layoutSubviews() { fitContentToText(); }

// Only the height depends on the text; the width is the view's own. At width 320 the text wraps at
// 310, and a 15-point line gives a height of 8 + 15 + 8 = 31. Empty text skips layout and gives
// 16.
void UITextView::fitContentToText() {
  const CGFloat width = bounds().size.width;
  CGFloat height = 0;
  if (!text_.empty()) {
    platform::ui::TextLayoutOptions options;
    options.maxWidth = width - 2 * kInsetLeft;  // none left: one line, as it is drawn
    const platform::ui::TextRun run{platform::ui::decodeUtf8(text_), font_, 0};
    height = platform::ui::layoutText({run}, options).size.height;
  }
  setContentSize(CGSizeMake(width, kInsetTop + height + kInsetBottom));
}

void UITextView::setDelegate(const std::shared_ptr<UITextViewDelegate>& d) {
  delegate_ = d;
  // The scroll view needs the same object, as it makes its own scrolling calls to it.
  UIScrollView::setDelegate(d);
}

void UITextView::setEditable(bool e) {
  editable_ = e;
  if (!e && isFirstResponder()) resignFirstResponder();
}

bool UITextView::canBecomeFirstResponder() const { return editable_ && !isHidden(); }

// Already editing counts as success without asking the delegate again, so the simulate methods can
// call this before every run of typing.
bool UITextView::becomeFirstResponder() {
  if (isFirstResponder()) return true;
  if (!canBecomeFirstResponder()) return false;
  // Holds the view while the delegate runs, in case the delegate drops the last other reference to
  // it.
  auto keep = self();
  if (auto d = delegate_.lock())
    if (!d->textViewShouldBeginEditing(*this)) return false;
  return UIResponder::becomeFirstResponder();
}

bool UITextView::canResignFirstResponder() const {
  auto d = delegate_.lock();
  return !d || d->textViewShouldEndEditing(const_cast<UITextView&>(*this));
}

void UITextView::didBecomeFirstResponder() {
  auto keep = self();
  UIKeyboard::inputDidBeginEditing();
  if (auto d = delegate_.lock()) d->textViewDidBeginEditing(*this);
  NSNotificationCenter::defaultCenter()->postNotificationNameObject(UITextViewTextDidBeginEditingNotification, keep);
}

void UITextView::didResignFirstResponder() {
  auto keep = self();
  if (auto d = delegate_.lock()) d->textViewDidEndEditing(*this);
  NSNotificationCenter::defaultCenter()->postNotificationNameObject(UITextViewTextDidEndEditingNotification, keep);
  // The keyboard is told last, after the delegate and observers, and learns whether another
  // responder is taking over.
  UIKeyboard::inputDidEndEditing(isHandingOverFirstResponder());
}

bool UITextView::change(NSRange range, const std::string& text) {
  auto keep = self();
  if (auto d = delegate_.lock())
    if (!d->textViewShouldChangeTextInRangeReplacementText(*this, range, text)) return false;
  UITextReplaceRange(text_, range, text);
  fitContentToText();
  // The delegate is locked anew, since the calls above may have replaced or released it.
  if (auto d = delegate_.lock()) d->textViewDidChange(*this);
  NSNotificationCenter::defaultCenter()->postNotificationNameObject(UITextViewTextDidChangeNotification, keep);
  return true;
}

// True means that editing was under way, not that anything was inserted: a refused character is
// skipped and the next one is still tried.
bool UITextView::simulateTyping(const std::string& text) {
  if (!canReceiveTouches() || !becomeFirstResponder()) return false;
  auto keep = self();
  // The insertion point is measured again for each character, in UTF-16 units: after "a" and an
  // emoji outside the basic plane it is 3, not 2.
  for (char32_t c : platform::ui::decodeUtf8(text))
    change(NSMakeRange(platform::text::utf16Length(text_), 0), platform::ui::encodeUtf8(std::u32string(1, c)));
  return true;
}

// The first character the delegate accepts replaces the whole text and the rest are appended. With
// "old" in the view, "1ab" typed and "1" refused, "a" replaces "old", then "b" is appended, giving
// "ab". If all are refused the old text stays.
bool UITextView::simulateSelectAllAndType(const std::string& text) {
  if (!canReceiveTouches() || !becomeFirstResponder()) return false;
  auto keep = self();
  const std::u32string typed = platform::ui::decodeUtf8(text);
  std::size_t next = 0;
  if (!text_.empty()) {
    const NSRange all = NSMakeRange(0, platform::text::utf16Length(text_));
    if (typed.empty()) {
      change(all, "");
      return true;
    }
    while (next < typed.size() && !change(all, platform::ui::encodeUtf8(typed.substr(next, 1)))) ++next;
    // Steps past the character that did the replacing, so it is not typed twice.
    if (next < typed.size()) ++next;
  }
  return simulateTyping(platform::ui::encodeUtf8(typed.substr(std::min(next, typed.size()))));
}

// Unlike typing, this does not begin editing by itself, and a refusal by the delegate returns
// false.
bool UITextView::simulateDeleteBackward() {
  if (!isFirstResponder() || text_.empty()) return false;
  return change(UITextLastCharacterRange(text_), "");
}

bool UITextView::simulateReturnKey() {
  if (!isFirstResponder()) return false;
  change(NSMakeRange(platform::text::utf16Length(text_), 0), "\n");
  return true;
}

void UITextView::describeDetails(std::string& out) const {
  if (!text_.empty()) out += "; text = " + UIDescriptionQuote(text_);
  if (isFirstResponder()) out += "; editing";
}

void UITextView::drawOwnContent(const CGRect&) {
  if (text_.empty()) return;
  auto ctx = UIGraphicsGetCurrentContext();
  if (!ctx) return;
  // The content starts at the top of the scrolled content, not of the visible bounds.
  const CGSize size = bounds().size;
  // The area reaches to the end of the content when that is taller than the view: bounds of 100
  // and content of 300 give a height of 292, so lines below the visible part are drawn too.
  const CGRect area = CGRectMake(kInsetLeft, kInsetTop, std::max<CGFloat>(0, size.width - 2 * kInsetLeft),
                                 std::max<CGFloat>(0, std::max(size.height, contentSize().height) - kInsetTop));
  platform::ui::TextDrawingOptions options;
  options.alignment = alignment_;
  options.vertical = platform::ui::TextVerticalPlacement::Top;
  options.lineBreakMode = NSLineBreakByWordWrapping;
  platform::ui::drawText(platform::ui::styledCharacters(text_, font_, textColor_ ? textColor_ : UIColor::blackColor()),
                         area, 0, options);
}
