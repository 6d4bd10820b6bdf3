#pragma once
// Text with attributes (font, colour, paragraph style, ...) over ranges counted in UTF-16
// units, and the measurement of plain and attributed text (the platform's string-drawing
// additions).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/NSRange.h"
#include "platform/core/Values.h"
#include "platform/ui/UIGeometry.h"

class UIFont;
class UIImage;

// The attribute names the platform uses.
inline constexpr const char* NSFontAttributeName = "NSFont";
inline constexpr const char* NSForegroundColorAttributeName = "NSColor";
inline constexpr const char* NSBackgroundColorAttributeName = "NSBackgroundColor";
inline constexpr const char* NSParagraphStyleAttributeName = "NSParagraphStyle";
inline constexpr const char* NSKernAttributeName = "NSKern";
inline constexpr const char* NSUnderlineStyleAttributeName = "NSUnderline";
inline constexpr const char* NSBaselineOffsetAttributeName = "NSBaselineOffset";
inline constexpr const char* NSAttachmentAttributeName = "NSAttachment";

enum NSTextAlignment : std::int64_t {
  NSTextAlignmentLeft = 0,
  NSTextAlignmentCenter = 1,
  NSTextAlignmentRight = 2,
  NSTextAlignmentJustified = 3,
  NSTextAlignmentNatural = 4,
};

enum NSLineBreakMode : std::int64_t {
  NSLineBreakByWordWrapping = 0,
  NSLineBreakByCharWrapping = 1,
  NSLineBreakByClipping = 2,
  NSLineBreakByTruncatingHead = 3,
  NSLineBreakByTruncatingTail = 4,
  NSLineBreakByTruncatingMiddle = 5,
};

// Options of boundingRectWithSize: without UsesLineFragmentOrigin the text is measured as one line.
enum NSStringDrawingOptions : std::int64_t {
  NSStringDrawingUsesLineFragmentOrigin = 1 << 0,
  NSStringDrawingUsesFontLeading = 1 << 1,
  NSStringDrawingUsesDeviceMetrics = 1 << 3,
  NSStringDrawingTruncatesLastVisibleLine = 1 << 5,
};

class NSParagraphStyle : public NSObject {
  VELNORIA_OBJECT(NSParagraphStyle, NSObject)
 public:
  static std::shared_ptr<NSParagraphStyle> defaultParagraphStyle();
  NSTextAlignment alignment() const { return alignment_; }
  CGFloat lineSpacing() const { return lineSpacing_; }
  CGFloat paragraphSpacing() const { return paragraphSpacing_; }
  NSLineBreakMode lineBreakMode() const { return lineBreakMode_; }
  bool isEqual(const NSObject* other) const override;
  std::string description() const override;

 protected:
  NSTextAlignment alignment_ = NSTextAlignmentNatural;
  CGFloat lineSpacing_ = 0;
  CGFloat paragraphSpacing_ = 0;
  NSLineBreakMode lineBreakMode_ = NSLineBreakByWordWrapping;
};

class NSMutableParagraphStyle : public NSParagraphStyle {
  VELNORIA_OBJECT(NSMutableParagraphStyle, NSParagraphStyle)
 public:
  static std::shared_ptr<NSMutableParagraphStyle> make() { return std::make_shared<NSMutableParagraphStyle>(); }
  void setAlignment(NSTextAlignment a) { alignment_ = a; }
  void setLineSpacing(CGFloat s) { lineSpacing_ = s; }
  void setParagraphSpacing(CGFloat s) { paragraphSpacing_ = s; }
  void setLineBreakMode(NSLineBreakMode m) { lineBreakMode_ = m; }
};

// An inline object of attributed text: an image set in the line as one character (U+FFFC)
// carrying the attachment under NSAttachmentAttributeName. It is measured at its bounds' size
// when the bounds have one, else at the image's size; the bounds' origin moves the image off
// the baseline (y below 0: down) and does not change the line's measure.
class NSTextAttachment : public NSObject {
  VELNORIA_OBJECT(NSTextAttachment, NSObject)
 public:
  // The object replacement character that stands for an attachment in the text.
  static constexpr char kAttachmentCharacter[] = "\xEF\xBF\xBC";

  std::shared_ptr<UIImage> image() const { return image_; }
  void setImage(std::shared_ptr<UIImage> image) { image_ = std::move(image); }
  CGRect bounds() const { return bounds_; }
  void setBounds(const CGRect& bounds) { bounds_ = bounds; }
  // The size it takes in a line.
  CGSize measuredSize() const;

 private:
  std::shared_ptr<UIImage> image_;
  CGRect bounds_ = CGRectZero;
};

class NSAttributedString : public NSObject {
  VELNORIA_OBJECT(NSAttributedString, NSObject)
 public:
  using Attributes = NSDictionary::Map;
  // One stretch of text whose characters share their attributes.
  struct Run {
    NSRange range;
    Attributes attributes;
  };

  NSAttributedString() = default;
  explicit NSAttributedString(const std::string& text, const Attributes& attributes = {});
  static std::shared_ptr<NSAttributedString> make(const std::string& text, const Attributes& attributes = {}) {
    return std::make_shared<NSAttributedString>(text, attributes);
  }
  // One attachment character carrying the attachment (attributedStringWithAttachment:).
  static std::shared_ptr<NSAttributedString> attributedStringWithAttachment(
      const std::shared_ptr<NSTextAttachment>& attachment);

  // The text (UTF-8) and its length in UTF-16 units.
  std::string string() const;
  std::size_t length() const { return text_.size(); }
  // The attributes of the character at `index` (empty beyond the end); `effectiveRange`, when
  // given, receives the whole run those attributes cover.
  std::shared_ptr<NSDictionary> attributesAtIndexEffectiveRange(std::size_t index, NSRange* effectiveRange) const;
  Id attributeAtIndexEffectiveRange(const std::string& name, std::size_t index, NSRange* effectiveRange) const;
  // The runs, in order, covering the whole text.
  std::vector<Run> runs() const;
  // Null when the range does not lie inside the text.
  std::shared_ptr<NSAttributedString> attributedSubstringFromRange(NSRange range) const;

  // The size of the text set on one line (each line break starts a new line).
  CGSize size() const;
  CGRect boundingRectWithSizeOptions(CGSize size, std::int64_t options) const;

  bool isEqual(const NSObject* other) const override;
  std::size_t hash() const override;
  std::string description() const override;

 protected:
  friend class NSMutableAttributedString;
  using AttributesPtr = std::shared_ptr<const Attributes>;
  std::u16string text_;
  std::vector<AttributesPtr> attrs_;  // one entry per UTF-16 unit
};

class NSMutableAttributedString : public NSAttributedString {
  VELNORIA_OBJECT(NSMutableAttributedString, NSAttributedString)
 public:
  NSMutableAttributedString() = default;
  explicit NSMutableAttributedString(const std::string& text, const Attributes& attributes = {})
      : NSAttributedString(text, attributes) {}
  static std::shared_ptr<NSMutableAttributedString> make(const std::string& text = {},
                                                         const Attributes& attributes = {}) {
    return std::make_shared<NSMutableAttributedString>(text, attributes);
  }
  static std::shared_ptr<NSMutableAttributedString> makeCopy(const NSAttributedString& other);

  // Ranges outside the text are clamped to it.
  void appendAttributedString(const NSAttributedString& other);
  void insertAttributedStringAtIndex(const NSAttributedString& other, std::size_t index);
  // New characters take the attributes of the first replaced character (or of the one before).
  void replaceCharactersInRangeWithString(NSRange range, const std::string& text);
  void deleteCharactersInRange(NSRange range);
  void setAttributesRange(const Attributes& attributes, NSRange range);
  void addAttributeValueRange(const std::string& name, Id value, NSRange range);
  void addAttributesRange(const Attributes& attributes, NSRange range);
  void removeAttributeRange(const std::string& name, NSRange range);

 private:
  NSRange clamp(NSRange r) const;
  template <typename F>
  void editRange(NSRange range, F edit);
};

// Measurement of plain text with attributes (font, kern, paragraph style).
namespace NSStringDrawing {
CGSize sizeWithAttributes(const std::string& text, const NSAttributedString::Attributes& attributes);
CGRect boundingRectWithSizeOptionsAttributes(const std::string& text, CGSize size, std::int64_t options,
                                             const NSAttributedString::Attributes& attributes);
// The older measurement with a font (one line, or wrapped within `size`).
CGSize sizeWithFont(const std::string& text, const std::shared_ptr<UIFont>& font);
CGSize sizeWithFontConstrainedToSizeLineBreakMode(const std::string& text, const std::shared_ptr<UIFont>& font,
                                                  CGSize size, NSLineBreakMode mode);
}  // namespace NSStringDrawing

namespace platform::ui {
struct TextRun;
struct TextLayoutOptions;
// The text runs of an attributed string (characters without a font take `fallbackFont`, or the
// platform's default font when that is null) and the layout options its paragraph style sets.
std::vector<TextRun> textRunsOf(const NSAttributedString& s, const std::shared_ptr<UIFont>& fallbackFont);
TextLayoutOptions layoutOptionsOf(const NSAttributedString& s);
}  // namespace platform::ui
