#pragma once
// A label: a text (plain, or attributed with fonts and colours per range) in a font and colour,
// its alignment, a line limit, and sizeToFit by the text's real glyph metrics.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/NSAttributedString.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIView.h"

class UILabel : public UIView {
  VELNORIA_OBJECT(UILabel, UIView)
 public:
  UILabel();
  explicit UILabel(const CGRect& frame);

  // The text; setting it replaces an attributed text by the plain text in the label's font and
  // colour. Subclasses may watch what is set.
  std::string text() const;
  virtual void setText(const std::string& text);
  // The attributed text (null when none was set and the text is empty); setting it sets the text.
  // The label's font and colour apply where the attributed text gives none.
  std::shared_ptr<NSAttributedString> attributedText() const;
  void setAttributedText(const std::shared_ptr<NSAttributedString>& text);

  // System font of size 17 unless set; setting a font or colour applies it to the whole text.
  std::shared_ptr<UIFont> font() const { return font_; }
  void setFont(std::shared_ptr<UIFont> font);
  std::shared_ptr<UIColor> textColor() const { return textColor_; }
  void setTextColor(std::shared_ptr<UIColor> color);
  NSTextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(NSTextAlignment a) { alignment_ = a; }
  // 0: as many lines as the text needs.
  std::int64_t numberOfLines() const { return numberOfLines_; }
  void setNumberOfLines(std::int64_t n) { numberOfLines_ = n < 0 ? 0 : n; }
  NSLineBreakMode lineBreakMode() const { return lineBreakMode_; }
  void setLineBreakMode(NSLineBreakMode m) { lineBreakMode_ = m; }
  bool adjustsFontSizeToFitWidth() const { return adjustsFontSizeToFitWidth_; }
  void setAdjustsFontSizeToFitWidth(bool a) { adjustsFontSizeToFitWidth_ = a; }
  // A disabled label's text is drawn with its colour's alpha times this.
  static constexpr CGFloat kDisabledAlpha = 0.44;
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool e) { enabled_ = e; }
  // The text's shadow: none without a colour; the offset is (0, -1) unless set.
  std::shared_ptr<UIColor> shadowColor() const { return shadowColor_; }
  void setShadowColor(std::shared_ptr<UIColor> color) { shadowColor_ = std::move(color); }
  CGSize shadowOffset() const { return shadowOffset_; }
  void setShadowOffset(CGSize offset) { shadowOffset_ = offset; }

  // One line when numberOfLines is 1, else wrapped within `size`'s width (when it is positive)
  // and cut at numberOfLines; rounded up to the screen's pixels.
  CGSize sizeThatFits(CGSize size) const override;
  // The lines the label shows in its bounds.
  std::vector<std::string> displayedLines() const;

 protected:
  void describeDetails(std::string& out) const override;
  // Draws the laid-out lines with the glyphs of the fonts that measure them, centred vertically,
  // a line too wide for the bounds cut with "…" when the break mode truncates; a disabled label
  // draws its colour faded.
  void drawOwnContent(const CGRect& rect) override;

 private:
  void restyle(const std::string& attribute, const Id& value);
  platform::ui::TextLayoutResult layout(CGFloat width) const;
  std::string text_;
  std::shared_ptr<NSMutableAttributedString> attributed_;  // null for plain text
  std::shared_ptr<UIFont> font_;
  std::shared_ptr<UIColor> textColor_;
  NSTextAlignment alignment_ = NSTextAlignmentNatural;
  std::int64_t numberOfLines_ = 1;
  NSLineBreakMode lineBreakMode_ = NSLineBreakByTruncatingTail;
  bool adjustsFontSizeToFitWidth_ = false;
  bool enabled_ = true;
  std::shared_ptr<UIColor> shadowColor_;
  CGSize shadowOffset_{0, -1};
};
