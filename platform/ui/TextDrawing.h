#pragma once
// Text drawn into the current context: styled characters (font, colour, underline, background,
// attachments) set in the lines of a TextLayoutResult, each line aligned in a rectangle, the
// block at the top or centred vertically; a line wider than the rectangle, or the last line of
// text cut at its line limit, ends in "…" when the break mode truncates its tail. The views'
// own drawing (labels, buttons, fields, bars, alerts, pages) goes through here, so each view
// draws the characters it measures.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/NSAttributedString.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"

class CGContext;

namespace platform::ui {

struct StyledCharacter {
  char32_t c = 0;
  std::shared_ptr<UIFont> font;
  std::shared_ptr<UIColor> color;
  bool underline = false;
  std::shared_ptr<UIColor> background;
  CGFloat kern = 0;
  std::shared_ptr<NSTextAttachment> attachment;
};

// The characters of a text in one font and colour.
std::vector<StyledCharacter> styledCharacters(std::string_view utf8, const std::shared_ptr<UIFont>& font,
                                              const std::shared_ptr<UIColor>& color);
// The characters of an attributed text; its runs' fonts and colours where given, else these.
std::vector<StyledCharacter> styledCharacters(const NSAttributedString& text, const std::shared_ptr<UIFont>& font,
                                              const std::shared_ptr<UIColor>& color);
// The layout runs of styled characters (one per stretch of the same font, kern and attachment).
std::vector<TextRun> textRunsOf(const std::vector<StyledCharacter>& text);

enum class TextVerticalPlacement { Top, Centre };

struct TextDrawingOptions {
  NSTextAlignment alignment = NSTextAlignmentNatural;
  TextVerticalPlacement vertical = TextVerticalPlacement::Centre;
  NSLineBreakMode lineBreakMode = NSLineBreakByTruncatingTail;
  // Drawn a second time under the text, offset (a label's shadow); null: none.
  std::shared_ptr<UIColor> shadowColor;
  CGSize shadowOffset{0, -1};
};

// Draws the laid-out lines of `text` in the rectangle of the current context (nothing without
// one).
void drawTextLines(const TextLayoutResult& layout, const std::vector<StyledCharacter>& text, const CGRect& rect,
                   const TextDrawingOptions& options);

// Lays out and draws a text: one line when maxLines is 1, else wrapped to the rectangle's width
// and cut at maxLines (0: no limit). Returns the size the lines take.
CGSize drawText(const std::vector<StyledCharacter>& text, const CGRect& rect, std::size_t maxLines,
                const TextDrawingOptions& options);

// The character a secure field shows for each character of its text.
inline constexpr char32_t kSecureTextDot = U'\u2022';

}  // namespace platform::ui
