#pragma once
// A font: a name and a size in points. Text is measured with real glyph metrics through
// FreeType, from the system's CJK face (Debian's fonts-noto-cjk, "Noto Sans CJK SC", the
// design the application's "Source Han Sans CN" names), found through fontconfig
// (platform/ui/FaceFiles.h: in the package's own folder first, without the system's whole
// configuration). Every font
// name reads as that face (names with "Bold", "Heavy" or "Black" as its bold weight); when it
// is not installed the system's default sans-serif face stands in, and without any font file
// fixed metrics do (one em for wide characters, half an em for the others), so measuring never
// fails. Measurement is deterministic: no hinting, advances in font units scaled linearly. The
// face is the font file's one FreeType face, which drawing shares (platform/ui/FontFace.h).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Values.h"
#include "platform/ui/UIGeometry.h"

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
  CGFloat widthOfText(std::string_view utf8) const;
  // The face's glyph for the character (0, the face's missing-glyph box, when it has none; 0
  // too without a face).
  std::uint32_t glyphOfCharacter(char32_t c) const;
  // The font file and face index that measure this font, so that drawing uses the same face;
  // false without a face (fixed metrics: nothing can be drawn).
  bool faceFile(std::string* file, int* index) const;

  bool isEqual(const NSObject* other) const override;
  std::size_t hash() const override;
  std::string description() const override;

  UIFont(std::string name, CGFloat size, bool bold);

 private:
  std::string name_;
  CGFloat size_;
  bool bold_;
};
