#include "platform/ui/UILabel.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/CGContext.h"
#include "platform/ui/CGImage.h"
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
  attributed_.reset();
  setNeedsLayout();
}

std::shared_ptr<NSAttributedString> UILabel::attributedText() const {
  if (attributed_) return NSMutableAttributedString::makeCopy(*attributed_);
  if (text_.empty()) return nullptr;
  return NSAttributedString::make(text_, {{NSFontAttributeName, font_}, {NSForegroundColorAttributeName, textColor_}});
}

void UILabel::setAttributedText(const std::shared_ptr<NSAttributedString>& text) {
  if (!text) {
    setText("");
    return;
  }
  attributed_ = NSMutableAttributedString::makeCopy(*text);
  text_ = attributed_->string();
  setNeedsLayout();
}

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
  if (numberOfLines_ != 1 && width > 0) o.maxWidth = width;
  o.maxLines = static_cast<std::size_t>(numberOfLines_);
  if (lineBreakMode_ == NSLineBreakByCharWrapping) o.charWrapping = true;
  return platform::ui::layoutText(runs, o);
}

CGSize UILabel::sizeThatFits(CGSize size) const {
  CGSize s = layout(size.width).size;
  const CGFloat scale = UIScreen::mainScreen()->scale();
  return {std::ceil(s.width * scale) / scale, std::ceil(s.height * scale) / scale};
}

std::vector<std::string> UILabel::displayedLines() const {
  std::vector<std::string> out;
  for (const auto& line : layout(bounds().size.width).lines) out.push_back(platform::ui::encodeUtf8(line.text));
  return out;
}

void UILabel::describeDetails(std::string& out) const { out += "; text = " + UIDescriptionQuote(text()); }

namespace {
// One character to draw, with its font and colour.
struct StyledCharacter {
  char32_t c;
  std::shared_ptr<UIFont> font;
  std::shared_ptr<UIColor> color;
};

void drawGlyph(CGContext& ctx, const GlyphBitmap& glyph, const UIColor& color, CGFloat scale, CGFloat penX,
               CGFloat baseline) {
  if (glyph.width <= 0 || glyph.height <= 0) return;
  double r = 0, g = 0, b = 0, a = 1;
  if (!color.getRedGreenBlueAlpha(&r, &g, &b, &a)) return;
  std::vector<std::uint8_t> rgba(glyph.coverage.size() * 4);
  for (std::size_t i = 0; i < glyph.coverage.size(); ++i) {
    rgba[i * 4] = static_cast<std::uint8_t>(std::lround(r * 255));
    rgba[i * 4 + 1] = static_cast<std::uint8_t>(std::lround(g * 255));
    rgba[i * 4 + 2] = static_cast<std::uint8_t>(std::lround(b * 255));
    rgba[i * 4 + 3] = static_cast<std::uint8_t>(std::lround(glyph.coverage[i] * a));
  }
  auto image = CGImage::createFromStraightRGBA(static_cast<std::size_t>(glyph.width),
                                               static_cast<std::size_t>(glyph.height), std::move(rgba));
  if (!image) return;
  const CGFloat x = penX + glyph.left / scale, y = baseline - glyph.top / scale;
  ctx.drawImageWithTransform(*image, CGAffineTransformMake(1 / scale, 0, 0, 1 / scale, x, y));
}
}  // namespace

void UILabel::drawOwnContent(const CGRect&) {
  auto ctx = UIGraphicsGetCurrentContext();
  if (!ctx) return;
  const CGSize size = bounds().size;
  const auto result = layout(size.width);
  if (result.lines.empty()) return;
  // The characters in order with their styles; the lines take them in turn (a line leaves out
  // the breaks it was cut at).
  std::vector<StyledCharacter> styled;
  if (attributed_) {
    for (const auto& run : attributed_->runs()) {
      auto font = font_;
      auto color = textColor_;
      if (auto it = run.attributes.find(NSFontAttributeName); it != run.attributes.end())
        if (auto f = cast<UIFont>(it->second)) font = f;
      if (auto it = run.attributes.find(NSForegroundColorAttributeName); it != run.attributes.end())
        if (auto c = cast<UIColor>(it->second)) color = c;
      for (char32_t c : platform::ui::decodeUtf8(attributed_->attributedSubstringFromRange(run.range)->string()))
        styled.push_back({c, font, color});
    }
  } else {
    for (char32_t c : platform::ui::decodeUtf8(text_)) styled.push_back({c, font_, textColor_});
  }
  const CGAffineTransform ctm = ctx->getCTM();
  const CGFloat scale = std::max<CGFloat>(1, std::hypot(ctm.a, ctm.b));
  CGFloat y = std::floor((size.height - result.size.height) / 2);
  CGFloat heights = 0;
  for (const auto& line : result.lines) heights += line.height;
  const CGFloat spacing =
      result.lines.size() > 1 ? (result.size.height - heights) / static_cast<CGFloat>(result.lines.size() - 1) : 0;
  std::size_t next = 0;
  for (const auto& line : result.lines) {
    CGFloat x = 0;
    if (alignment_ == NSTextAlignmentCenter) x = (size.width - line.width) / 2;
    else if (alignment_ == NSTextAlignmentRight) x = size.width - line.width;
    const CGFloat baseline = y + font_->ascender() + (line.height - font_->lineHeight()) / 2;
    for (char32_t c : line.text) {
      while (next < styled.size() && styled[next].c != c) ++next;
      const StyledCharacter style = next < styled.size() ? styled[next++] : StyledCharacter{c, font_, textColor_};
      GlyphBitmap glyph;
      if (style.font->renderCharacter(c, scale, &glyph) && style.color) drawGlyph(*ctx, glyph, *style.color, scale, x, baseline);
      x += style.font->advanceOfCharacter(c);
    }
    y += line.height + spacing;
  }
}
