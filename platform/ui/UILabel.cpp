/*
 * Holds a label's text, plain or attributed, and turns it into lines to measure, list and draw.
 * layout() is the shared step behind sizeThatFits, displayedLines and drawOwnContent, and it runs
 * afresh on each call. When attributed text is set it takes precedence over the plain text.
 */
#include "platform/ui/UILabel.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/CGContext.h"
#include "platform/ui/CGImage.h"
#include "platform/ui/TextDrawing.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/UIScreen.h"

UILabel::UILabel() : UILabel(CGRectZero) {}

UILabel::UILabel(const CGRect& frame)
    : UIView(frame), font_(UIFont::systemFontOfSize(17)), textColor_(UIColor::blackColor()) {
  setDefaultUserInteraction(false);
}

std::string UILabel::text() const { return attributed_ ? attributed_->string() : text_; }

void UILabel::setText(const std::string& text) {
  text_ = text;
  // Otherwise text() and layout() would go on using the old attributed text.
  attributed_.reset();
  setNeedsLayout();
}

std::shared_ptr<NSAttributedString> UILabel::attributedText() const {
  // A copy, so the caller holds no handle on the label's own string.
  if (attributed_) return NSMutableAttributedString::makeCopy(*attributed_);
  if (text_.empty()) return nullptr;
  return NSAttributedString::make(text_, {{NSFontAttributeName, font_}, {NSForegroundColorAttributeName, textColor_}});
}

void UILabel::setAttributedText(const std::shared_ptr<NSAttributedString>& text) {
  if (!text) {
    setText("");
    return;
  }
  // Copied as mutable because restyle edits it later, which must not reach the caller's string.
  attributed_ = NSMutableAttributedString::makeCopy(*text);
  text_ = attributed_->string();
  setNeedsLayout();
}

// Covers the full length, so a new font or colour replaces those of single ranges. Plain text
// needs nothing here, as it reads font_ and textColor_ when used.
void UILabel::restyle(const std::string& attribute, const Id& value) {
  if (attributed_) attributed_->addAttributeValueRange(attribute, value, NSMakeRange(0, attributed_->length()));
}

void UILabel::setFont(std::shared_ptr<UIFont> font) {
  font_ = font ? std::move(font) : UIFont::systemFontOfSize(17);
  restyle(NSFontAttributeName, font_);
  setNeedsLayout();
}

void UILabel::setTextColor(std::shared_ptr<UIColor> color) {
  textColor_ = color ? std::move(color) : UIColor::blackColor();
  restyle(NSForegroundColorAttributeName, textColor_);
}

platform::ui::TextLayoutResult UILabel::layout(CGFloat width) const {
  platform::ui::TextLayoutOptions o;
  std::vector<platform::ui::TextRun> runs;
  if (attributed_) {
    runs = platform::ui::textRunsOf(*attributed_, font_);
    o = platform::ui::layoutOptionsOf(*attributed_);
  } else if (!text_.empty()) {
    runs.push_back({platform::ui::decodeUtf8(text_), font_, 0});
  }
  // A single-line label, or a width of 0 or less, sets no limit here, so sizeThatFits with width 0
  // does not wrap to it.
  if (numberOfLines_ != 1 && width > 0) o.maxWidth = width;
  o.maxLines = static_cast<std::size_t>(numberOfLines_);
  if (lineBreakMode_ == NSLineBreakByCharWrapping) o.charWrapping = true;
  return platform::ui::layoutText(runs, o);
}

CGSize UILabel::sizeThatFits(CGSize size) const {
  CGSize s = layout(size.width).size;
  const CGFloat scale = UIScreen::mainScreen()->scale();
  // Rounded up to whole screen pixels so the text still fits: 40.3 points at scale 2 is 80.6
  // pixels, then 81, so 40.5.
  return {std::ceil(s.width * scale) / scale, std::ceil(s.height * scale) / scale};
}

std::vector<std::string> UILabel::displayedLines() const {
  std::vector<std::string> out;
  for (const auto& line : layout(bounds().size.width).lines) out.push_back(platform::ui::encodeUtf8(line.text));
  return out;
}

void UILabel::describeDetails(std::string& out) const { out += "; text = " + UIDescriptionQuote(text()); }

void UILabel::drawOwnContent(const CGRect&) {
  const CGRect b = bounds();
  const auto result = layout(b.size.width);
  if (result.lines.empty()) return;
  platform::ui::TextDrawingOptions options;
  options.alignment = alignment_;
  options.lineBreakMode = lineBreakMode_;
  options.shadowColor = shadowColor_;
  options.shadowOffset = shadowOffset_;
  // Dimming multiplies the colour's own alpha, so a translucent colour becomes fainter still.
  auto color = enabled_ ? textColor_ : textColor_->colorWithAlphaComponent(textColor_->alphaComponent() * kDisabledAlpha);
  const auto styled = attributed_ ? platform::ui::styledCharacters(*attributed_, font_, color)
                                  : platform::ui::styledCharacters(text_, font_, color);
  platform::ui::drawTextLines(result, styled, b, options);
}
