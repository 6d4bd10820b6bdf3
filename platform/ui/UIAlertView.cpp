/*
 * Keeps a shared list of the alerts on screen and takes each alert through presenting, tapping and
 * dismissing. Being in that list is all that visible means: presenting appends an alert,
 * dismissing erases it, and hooks around both steps let alert views and action sheets tell a
 * weakly held delegate. Buttons are known by their position in buttons_, so the order in which the
 * constructors add them fixes the indices that delegates hear. Drawing and hit testing both start
 * from layoutOnScreen, which works out the frames afresh from the current texts and screen size.
 * Presenting and dismissing belong on the main thread.
 */
#include "platform/ui/UIAlertView.h"

#include <algorithm>
#include <cmath>

#include "platform/core/ThreadChecks.h"
#include "platform/home/SharedObject.h"
#include "platform/ui/CGContext.h"
#include "platform/ui/ScreenChanges.h"
#include "platform/ui/TextDrawing.h"
#include "platform/ui/UIFont.h"

namespace {
// The alerts on screen, oldest first (main thread).
std::vector<std::shared_ptr<UIModalAlert>>& shown() {
  // Callers get a reference to the one list, so a change made through it is seen by the rest.
  // Iterators into it must not be held across a hook, since a delegate may present or dismiss
  // alerts there.
  static auto& slot = platform::SharedValue<std::vector<std::shared_ptr<UIModalAlert>>>::make();
  return slot.unlocked();
}
}  // namespace

// ---- shared

std::vector<std::shared_ptr<UIModalAlert>> UIModalAlert::shownAlerts() { return shown(); }

std::shared_ptr<UIModalAlert> UIModalAlert::topmostAlert() { return shown().empty() ? nullptr : shown().back(); }

// The negative check has to come before the cast: -1 as a size_t would be a huge index.
std::string UIModalAlert::buttonTitleAtIndex(std::int64_t index) const {
  if (index < 0 || index >= numberOfButtons()) return {};
  return buttons_[static_cast<std::size_t>(index)];
}

// Answers the new button's index: with two buttons already there, the third gets 2. A repeated
// title gets an index of its own.
std::int64_t UIModalAlert::addButtonWithTitle(const std::string& title) {
  buttons_.push_back(title);
  return numberOfButtons() - 1;
}

// Compares addresses, not contents, so two alerts with the same texts are told apart.
bool UIModalAlert::isVisible() const {
  return std::any_of(shown().begin(), shown().end(), [&](const auto& a) { return a.get() == this; });
}

void UIModalAlert::present() {
  platform::assertMainThread();
  // The list owns what it holds, so the alert needs a shared pointer to itself; without one
  // nothing is shown.
  auto me = selfAs<UIModalAlert>();
  // Presenting an alert that is already on screen adds no second entry and runs no hooks.
  if (!me || isVisible()) return;
  // In this hook the alert is not yet visible; in notifyDidPresent it is already the topmost one.
  notifyWillPresent();
  shown().push_back(me);
  notifyDidPresent();
  platform::ui::tellScreenChange(platform::ui::ScreenChangeKind::AlertShown, me);
}

bool UIModalAlert::tapButtonWithTitle(const std::string& title) {
  auto it = std::find(buttons_.begin(), buttons_.end(), title);
  if (it == buttons_.end()) return false;
  // The iterator distance is the index: with the titles Cancel, OK, OK a tap on OK goes to index
  // 1.
  return tapButtonAtIndex(it - buttons_.begin());
}

bool UIModalAlert::tapButtonAtIndex(std::int64_t index) {
  if (!isVisible() || index < 0 || index >= numberOfButtons()) return false;
  // The click handler may dismiss the alert or drop the last outside reference to it; this one
  // keeps the object alive until the method returns.
  auto keep = self();
  notifyClicked(index);
  // If the click handler has already dismissed the alert, this call finds it not visible and
  // returns, so the dismissal hooks do not run again. The tap still answers true.
  dismissWithClickedButtonIndexAnimated(index, true);
  return true;
}

// The index is passed to the hooks as given, without a range check, so a caller may dismiss with a
// number that names no button, such as -1.
void UIModalAlert::dismissWithClickedButtonIndexAnimated(std::int64_t index, bool) {
  platform::assertMainThread();
  if (!isVisible()) return;
  // Erasing the list entry may release the last other owner, yet the hook and the screen change
  // after it still use this object.
  auto keep = self();
  notifyWillDismiss(index);
  // Erasing comes between the two hooks: the alert is still visible in the first and gone in the
  // second. Matching by address leaves the other alerts in their order.
  auto& s = shown();
  s.erase(std::remove_if(s.begin(), s.end(), [&](const auto& a) { return a.get() == this; }), s.end());
  notifyDidDismiss(index);
  platform::ui::tellScreenChange(platform::ui::ScreenChangeKind::AlertGone, selfAs<UIModalAlert>());
}

// An empty title or message is left out, while the button list is written even when it has no
// entries.
void UIModalAlert::describeDetails(std::string& out) const {
  if (!title_.empty()) out += "; title = " + UIDescriptionQuoteLines(title_);
  if (auto m = messageText(); !m.empty()) out += "; message = " + UIDescriptionQuoteLines(m);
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

// Fills a thin rectangle instead of stroking a line, so the mark stays inside the rectangle given
// and the caller sets its thickness.
void hairline(CGContext& ctx, const CGRect& r) {
  ctx.saveGState();
  ctx.setFillColor(0.8, 0.8, 0.8, 1);
  ctx.fillRect(r);
  ctx.restoreGState();
}

// The height a text takes wrapped at the width.
CGFloat textHeight(const std::string& text, const std::shared_ptr<UIFont>& font, CGFloat width) {
  // Zero tells layoutOnScreen that the text is absent, so it leaves out both the text and the gap
  // that goes with it.
  if (text.empty()) return 0;
  platform::ui::TextLayoutOptions o;
  o.maxWidth = width;
  // Rounded up so that the frame is not shorter than the text: 20.3 becomes 21.
  return std::ceil(platform::ui::layoutText({{platform::ui::decodeUtf8(text), font, 0}}, o).size.height);
}

void drawLines(const std::string& text, const std::shared_ptr<UIFont>& font, const std::shared_ptr<UIColor>& color,
               const CGRect& rect, std::size_t maxLines) {
  platform::ui::TextDrawingOptions o;
  o.alignment = NSTextAlignmentCenter;
  // A limit of one line, used for button titles, cuts a long text with an ellipsis; titles and
  // messages come with 0 and wrap.
  o.lineBreakMode = maxLines == 1 ? NSLineBreakByTruncatingTail : NSLineBreakByWordWrapping;
  platform::ui::drawText(platform::ui::styledCharacters(text, font, color), rect, maxLines, o);
}
}  // namespace

// Where an alert's parts lie on a screen, in screen points: the boxes it fills, its texts and its
// buttons. Drawing and touches both read it, so a finger meets a button where it is drawn.
struct UIModalAlert::ScreenLayout {
  struct Box {
    CGRect frame;
    CGFloat white = 1;
  };
  struct Text {
    std::string text;
    std::shared_ptr<UIFont> font;
    std::shared_ptr<UIColor> color;
    CGRect frame;
  };
  struct Button {
    // The position in buttons_, which need not be the position on screen: a sheet draws its cancel
    // button last whatever its index.
    std::int64_t index = 0;
    CGRect frame;
    bool lineAbove = false;   // a hairline along its top
    bool lineBeside = false;  // a hairline along its left side
    std::shared_ptr<UIFont> font;
    std::shared_ptr<UIColor> color;
  };
  std::vector<Box> boxes;
  std::vector<Text> texts;  // wrapped to as many lines as they need
  std::vector<Button> buttons;
};

// Measures the texts first, adds up the heights to place the whole block, then walks y downwards
// to place each part. Whatever is not an action sheet gets the centred alert layout.
UIModalAlert::ScreenLayout UIModalAlert::layoutOnScreen(CGSize screen) const {
  ScreenLayout out;
  const auto* sheet = dynamic_cast<const UIActionSheet*>(this);
  if (!sheet) {
    constexpr CGFloat kWidth = 270, kPad = 16, kButton = 44;
    const CGFloat inner = kWidth - 2 * kPad;
    auto titleFont = UIFont::boldSystemFontOfSize(17), messageFont = UIFont::systemFontOfSize(13);
    const std::string message = messageText();
    const CGFloat th = textHeight(title_, titleFont, inner), mh = textHeight(message, messageFont, inner);
    // 20 points above and below, and 4 between title and message only when both are there: heights
    // of 21 and 16 give 20 + 21 + 4 + 16 + 20 = 81, a title of 21 alone gives 61.
    const CGFloat textBlock = 20 + th + (th > 0 && mh > 0 ? 4 : 0) + mh + 20;
    const bool sideBySide = buttons_.size() == 2;
    // Two buttons share one row of 44 points; three are stacked and take 132.
    const CGFloat buttonsHeight = buttons_.empty() ? 0 : kButton * (sideBySide ? 1 : static_cast<CGFloat>(buttons_.size()));
    const CGFloat height = textBlock + buttonsHeight;
    // Rounding puts the box on whole points: on a screen 375 wide, 52.5 becomes 53.
    const CGRect box = CGRectMake(std::round((screen.width - kWidth) / 2), std::round((screen.height - height) / 2), kWidth, height);
    out.boxes.push_back({box, 0.97});
    CGFloat y = box.origin.y + 20;
    if (th > 0) out.texts.push_back({title_, titleFont, UIColor::blackColor(), CGRectMake(box.origin.x + kPad, y, inner, th)});
    y += th + (th > 0 && mh > 0 ? 4 : 0);
    if (mh > 0) out.texts.push_back({message, messageFont, UIColor::blackColor(), CGRectMake(box.origin.x + kPad, y, inner, mh)});
    y = box.origin.y + textBlock;
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
      const auto index = static_cast<std::int64_t>(i);
      const bool cancel = index == cancelIndex_;
      const CGRect cell = sideBySide ? CGRectMake(box.origin.x + kWidth / 2 * static_cast<CGFloat>(i), y, kWidth / 2, kButton)
                                     : CGRectMake(box.origin.x, y + kButton * static_cast<CGFloat>(i), kWidth, kButton);
      out.buttons.push_back({index, cell, true, sideBySide && i == 1,
                             cancel ? UIFont::boldSystemFontOfSize(17) : UIFont::systemFontOfSize(17), buttonBlue()});
    }
    return out;
  }
  constexpr CGFloat kMargin = 8, kButton = 57;
  const CGFloat width = screen.width - 2 * kMargin;
  auto titleFont = UIFont::systemFontOfSize(13);
  const CGFloat th = textHeight(title_, titleFont, width - 32);
  const CGFloat titleBlock = th > 0 ? th + 28 : 0;
  // Holds original indices, so moving the cancel button apart renumbers nothing: with three
  // buttons and cancel at 0 the group is 1, 2.
  std::vector<std::size_t> group;
  for (std::size_t i = 0; i < buttons_.size(); ++i)
    if (static_cast<std::int64_t>(i) != cancelIndex_) group.push_back(i);
  // setCancelButtonIndex takes any number; one that names no button leaves all the buttons in the
  // group.
  const bool hasCancel = cancelIndex_ >= 0 && cancelIndex_ < numberOfButtons();
  const CGFloat groupHeight = titleBlock + kButton * static_cast<CGFloat>(group.size());
  // With a title block of 44 and two grouped buttons the group is 158 high; with gap, cancel
  // button and bottom margin the total is 231, so on a screen 480 high the sheet starts at 249.
  const CGFloat total = groupHeight + (hasCancel ? kMargin + kButton : 0) + kMargin;
  CGFloat y = screen.height - total;
  auto button = [&](std::size_t i, const CGRect& cell, bool line) {
    const auto index = static_cast<std::int64_t>(i);
    const bool cancel = index == cancelIndex_;
    out.buttons.push_back({index, cell, line, false, cancel ? UIFont::boldSystemFontOfSize(20) : UIFont::systemFontOfSize(20),
                           index == sheet->destructiveButtonIndex() ? UIColor::redColor() : buttonBlue()});
  };
  if (groupHeight > 0) {
    out.boxes.push_back({CGRectMake(kMargin, y, width, groupHeight), 0.97});
    if (th > 0) out.texts.push_back({title_, titleFont, UIColor::grayColor(), CGRectMake(kMargin + 16, y + 14, width - 32, th)});
    // The first button gets a line above it only when a title block is there to divide it from.
    for (std::size_t k = 0; k < group.size(); ++k)
      button(group[k], CGRectMake(kMargin, y + titleBlock + kButton * static_cast<CGFloat>(k), width, kButton),
             k > 0 || titleBlock > 0);
    y += groupHeight + kMargin;
  }
  if (hasCancel) {
    out.boxes.push_back({CGRectMake(kMargin, y, width, kButton), 1});
    button(static_cast<std::size_t>(cancelIndex_), CGRectMake(kMargin, y, width, kButton), false);
  }
  return out;
}

void UIModalAlert::drawOnScreen(CGSize screen) const {
  auto ctx = UIGraphicsGetCurrentContext();
  // Written as a negated comparison so that a NaN size is turned away too.
  if (!ctx || !(screen.width > 0) || !(screen.height > 0)) return;
  ctx->saveGState();
  ctx->setFillColor(0, 0, 0, 0.4);
  ctx->fillRect(CGRect{CGPointZero, screen});
  const ScreenLayout layout = layoutOnScreen(screen);
  // Boxes go first, because texts and button titles are painted over them.
  for (const auto& box : layout.boxes) fillRounded(*ctx, box.frame, 13, box.white);
  for (const auto& text : layout.texts) drawLines(text.text, text.font, text.color, text.frame, 0);
  const CGFloat pixel = 0.5;
  for (const auto& b : layout.buttons) {
    if (b.lineAbove) hairline(*ctx, CGRectMake(b.frame.origin.x, b.frame.origin.y, b.frame.size.width, pixel));
    if (b.lineBeside) hairline(*ctx, CGRectMake(b.frame.origin.x, b.frame.origin.y, pixel, b.frame.size.height));
    drawLines(buttonTitleAtIndex(b.index), b.font, b.color, CGRectInset(b.frame, 8, 0), 1);
  }
  ctx->restoreGState();
}

CGRect UIModalAlert::buttonFrameOnScreen(std::int64_t index, CGSize screen) const {
  // The loop binds to a member of the temporary layout, which keeps the whole layout alive until
  // the loop ends.
  for (const auto& b : layoutOnScreen(screen).buttons)
    if (b.index == index) return b.frame;
  return CGRectZero;
}

std::int64_t UIModalAlert::buttonIndexAtScreenPoint(CGPoint point, CGSize screen) const {
  for (const auto& b : layoutOnScreen(screen).buttons)
    if (CGRectContainsPoint(b.frame, point)) return b.index;
  return -1;
}

// ---- alert view

UIAlertView::UIAlertView(const std::string& title, const std::string& message,
                         const std::shared_ptr<UIAlertViewDelegate>& delegate, const std::string& cancelButtonTitle,
                         const std::vector<std::string>& otherButtonTitles)
    : message_(message), delegate_(delegate) {
  // The title belongs to the base class, so it is assigned here and cannot stand in the
  // initializer list.
  title_ = title;
  if (!cancelButtonTitle.empty()) cancelIndex_ = addButtonWithTitle(cancelButtonTitle);
  for (const auto& t : otherButtonTitles) addButtonWithTitle(t);
}

// Worked out on each call, so it follows later changes to the buttons. With only a cancel button
// at 0, first is 1, which is not below the count of 1, and the answer is -1.
std::int64_t UIAlertView::firstOtherButtonIndex() const {
  const std::int64_t first = cancelIndex_ == 0 ? 1 : 0;
  return first < numberOfButtons() ? first : -1;
}

void UIAlertView::notifyWillPresent() {
  // Locking holds the delegate for the length of the call; once it is gone the event is dropped
  // silently. The other hooks work the same way.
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
    // Only the first of the other buttons sets this. With Delete as destructive title, A and B as
    // others and a cancel title, the indices are 0, 1, 2 and 3, and this stays 1.
    if (firstOtherIndex_ < 0) firstOtherIndex_ = i;
  }
  if (!cancelButtonTitle.empty()) cancelIndex_ = addButtonWithTitle(cancelButtonTitle);
}

void UIActionSheet::showInView(const std::shared_ptr<UIView>& view) {
  // Stored before presenting so that the delegate can already ask shownInView; the sheet does not
  // keep the view alive.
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
