#pragma once
// A font: a name and a size in points. Text is measured with real glyph metrics through
// FreeType, from the system's CJK face (Debian's fonts-noto-cjk, "Noto Sans CJK SC", the
// design the application's "Source Han Sans CN" names), found through fontconfig. Every font
// name reads as that face (names with "Bold", "Heavy" or "Black" as its bold weight); when it
// is not installed the system's default sans-serif face stands in, and without any font file
// fixed metrics do (one em for wide characters, half an em for the others), so measuring never
// fails. Measurement is deterministic: no hinting, advances in font units scaled linearly.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Values.h"
#include "platform/ui/UIGeometry.h"

// A character's glyph as pixels: coverage rows from the top, and where the bitmap sits from the
// pen's position on the baseline (`left` to the right, `top` upward), in pixels.
struct GlyphBitmap {
  int width = 0, height = 0, left = 0, top = 0;
  std::vector<std::uint8_t> coverage;
};

class UIFont : public NSObject {
  VELNORIA_OBJECT(UIFont, NSObject)
 public:
  // The platform's system font names (what fontName() reports for them).
  static constexpr const char* kSystemFontName = ".SFUIText-Regular";
  static constexpr const char* kBoldSystemFontName = ".SFUIText-Semibold";
  // The size the platform's text defaults to when no font is given.
  static constexpr CGFloat kDefaultTextSize = 12;

  static std::shared_ptr<UIFont> fontWithNameSize(const std::string& name, CGFloat size);
  static std::shared_ptr<UIFont> systemFontOfSize(CGFloat size);
  static std::shared_ptr<UIFont> boldSystemFontOfSize(CGFloat size);
  std::shared_ptr<UIFont> fontWithSize(CGFloat size) const;

  const std::string& fontName() const { return name_; }
  CGFloat pointSize() const { return size_; }
  bool isBold() const { return bold_; }
  // The family of the face that measures this font ("Noto Sans CJK SC"); empty when no face
  // could be loaded and fixed metrics stand in.
  std::string faceFamilyName() const;

  // Vertical metrics in points: ascender above the baseline, descender below it (negative),
  // and the line height (ascender - descender + line gap).
  CGFloat ascender() const;
  CGFloat descender() const;
  CGFloat lineHeight() const;
  CGFloat leading() const;
  // Horizontal advance of one character (a Unicode code point), and of a UTF-8 text on one line.
  CGFloat advanceOfCharacter(char32_t c) const;
  // Renders the character's glyph at `pixelsPerPoint` with the face that measures the font
  // (anti-aliased, unhinted); false without a face or a glyph to show (blanks give an empty one).
  bool renderCharacter(char32_t c, CGFloat pixelsPerPoint, GlyphBitmap* out) const;
  CGFloat widthOfText(std::string_view utf8) const;

  bool isEqual(const NSObject* other) const override;
  std::size_t hash() const override;
  std::string description() const override;

  UIFont(std::string name, CGFloat size, bool bold);

 private:
  std::string name_;
  CGFloat size_;
  bool bold_;
};
