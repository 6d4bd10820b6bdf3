/*
 * Keeps text as UTF-16 units beside a parallel list holding one shared, immutable attribute map
 * per unit, and measures such text. Every edit must change both sequences alike, since the readers
 * index one by positions in the other. Edits never alter a map in place but swap in new ones, so
 * substrings and copies can share maps. For measurement, neighbouring units with equal attributes
 * are gathered into runs, turned into layout runs with a font, kerning and attachment size, and
 * handed to the text layout.
 */
#include "platform/ui/NSAttributedString.h"

#include <algorithm>
#include <functional>

#include "platform/home/SharedObject.h"
#include "platform/core/Text.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"

// ---- paragraph style

std::shared_ptr<NSParagraphStyle> NSParagraphStyle::defaultParagraphStyle() {
  static auto& slot = platform::SharedObject<NSParagraphStyle>::make();
  return slot.get();
}

// The cast gives null for a null or foreign object, which then compares unequal. A mutable style
// equals a plain one when the four values match.
bool NSParagraphStyle::isEqual(const NSObject* other) const {
  auto* o = dynamic_cast<const NSParagraphStyle*>(other);
  return o && o->alignment_ == alignment_ && o->lineSpacing_ == lineSpacing_ &&
         o->paragraphSpacing_ == paragraphSpacing_ && o->lineBreakMode_ == lineBreakMode_;
}

std::string NSParagraphStyle::description() const {
  return "<NSParagraphStyle: alignment " + std::to_string(alignment_) + ", line spacing " +
         CGFloatDescription(lineSpacing_) + ", line break mode " + std::to_string(lineBreakMode_) + ">";
}

// ---- text attachment

CGSize NSTextAttachment::measuredSize() const {
  // One nonzero dimension is enough for the bounds to win as a whole: bounds of 20 by 0 measure 20
  // by 0, whatever the image's size.
  if (bounds_.size.width != 0 || bounds_.size.height != 0) return bounds_.size;
  return image_ ? image_->size() : CGSizeMake(0, 0);
}

// ---- attributed string

namespace {
bool sameAttributes(const NSAttributedString::Attributes& a, const NSAttributedString::Attributes& b) {
  // Equal sizes must be settled first, because the loop checks only the end of the first map while
  // advancing both. Entries are paired by position, so equal maps have to iterate their keys in
  // the same order.
  if (a.size() != b.size()) return false;
  for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib)
    if (ia->first != ib->first || !NSObjectEqual(ia->second, ib->second)) return false;
  return true;
}

}  // namespace

NSAttributedString::NSAttributedString(const std::string& text, const Attributes& attributes)
    : text_(platform::text::toUtf16(text)) {
  // All units point to one map, which lets runs() compare pointers before contents. The count is
  // in UTF-16 units, so a character outside the basic plane takes two entries.
  auto shared = std::make_shared<const Attributes>(attributes);
  attrs_.assign(text_.size(), shared);
}

std::shared_ptr<NSAttributedString> NSAttributedString::attributedStringWithAttachment(
    const std::shared_ptr<NSTextAttachment>& attachment) {
  Attributes attributes;
  // A null attachment still yields the replacement character, but without the attribute, so it is
  // laid out as ordinary text.
  if (attachment) attributes[NSAttachmentAttributeName] = attachment;
  return make(NSTextAttachment::kAttachmentCharacter, attributes);
}

std::string NSAttributedString::string() const { return platform::text::fromUtf16(text_); }

// Grows each run as far as the attributes stay equal, then starts the next where it ended. With
// one font on the first two units of "abcd" and another on the rest, the runs are {0, 2} and {2,
// 2}. Separate maps with equal contents fall into one run, so the result does not depend on how
// earlier edits split them.
std::vector<NSAttributedString::Run> NSAttributedString::runs() const {
  std::vector<Run> out;
  for (std::size_t i = 0; i < text_.size();) {
    std::size_t j = i + 1;
    while (j < text_.size() && (attrs_[j] == attrs_[i] || sameAttributes(*attrs_[j], *attrs_[i]))) ++j;
    out.push_back(Run{NSMakeRange(i, j - i), *attrs_[i]});
    i = j;
  }
  return out;
}

std::shared_ptr<NSDictionary> NSAttributedString::attributesAtIndexEffectiveRange(std::size_t index,
                                                                                 NSRange* effectiveRange) const {
  if (index >= text_.size()) {
    // NSNotFound with length 0 tells the caller that no character was there, as opposed to a
    // character without attributes.
    if (effectiveRange) *effectiveRange = NSMakeRange(NSNotFound, 0);
    return NSDictionary::make();
  }
  if (effectiveRange) {
    // The half-open span from b to e starts as the one unit at the index and widens both ways
    // while the full attribute maps match.
    std::size_t b = index, e = index + 1;
    while (b > 0 && sameAttributes(*attrs_[b - 1], *attrs_[index])) --b;
    while (e < text_.size() && sameAttributes(*attrs_[e], *attrs_[index])) ++e;
    *effectiveRange = NSMakeRange(b, e - b);
  }
  return NSDictionary::make(*attrs_[index]);
}

// Compares only the named attribute, so the effective range may span several runs. If six units
// share a font and the colour changes at unit 3, asking for the font at 4 gives {0, 6}, while the
// full attributes there cover {3, 3}.
Id NSAttributedString::attributeAtIndexEffectiveRange(const std::string& name, std::size_t index,
                                                     NSRange* effectiveRange) const {
  if (index >= text_.size()) {
    if (effectiveRange) *effectiveRange = NSMakeRange(NSNotFound, 0);
    return nullptr;
  }
  auto valueAt = [&](std::size_t i) -> Id {
    auto it = attrs_[i]->find(name);
    return it == attrs_[i]->end() ? nullptr : it->second;
  };
  Id v = valueAt(index);
  if (effectiveRange) {
    std::size_t b = index, e = index + 1;
    while (b > 0 && NSObjectEqual(valueAt(b - 1), v)) --b;
    while (e < text_.size() && NSObjectEqual(valueAt(e), v)) ++e;
    *effectiveRange = NSMakeRange(b, e - b);
  }
  return v;
}

std::shared_ptr<NSAttributedString> NSAttributedString::attributedSubstringFromRange(NSRange range) const {
  // The length is compared with what remains after the location, because location plus length
  // could wrap around for huge values. A zero length exactly at the end passes and gives an empty
  // string.
  if (range.location > text_.size() || range.length > text_.size() - range.location) return nullptr;
  auto out = std::make_shared<NSAttributedString>();
  out->text_ = text_.substr(range.location, range.length);
  // Only pointers are copied. Sharing the maps is sound because they are const and edits replace
  // them.
  out->attrs_.assign(attrs_.begin() + static_cast<std::ptrdiff_t>(range.location),
                     attrs_.begin() + static_cast<std::ptrdiff_t>(range.location + range.length));
  return out;
}

bool NSAttributedString::isEqual(const NSObject* other) const {
  auto* o = dynamic_cast<const NSAttributedString*>(other);
  if (!o || o->text_ != text_) return false;
  // Equal text means equal length, so the same index is valid in both lists. Comparing unit by
  // unit makes the sharing of maps irrelevant.
  for (std::size_t i = 0; i < text_.size(); ++i)
    if (!sameAttributes(*attrs_[i], *o->attrs_[i])) return false;
  return true;
}

// Equal strings have equal text, so hashing the text alone agrees with isEqual. Strings that
// differ only in attributes get the same hash.
std::size_t NSAttributedString::hash() const { return std::hash<std::u16string>()(text_); }

std::string NSAttributedString::description() const {
  std::string out;
  for (const Run& r : runs()) {
    out += platform::text::fromUtf16(std::u16string_view(text_).substr(r.range.location, r.range.length));
    out += "{";
    for (const auto& [k, v] : r.attributes) out += k + " = " + (v ? v->description() : "(null)") + "; ";
    out += "}";
  }
  return out;
}

// ---- mutable

std::shared_ptr<NSMutableAttributedString> NSMutableAttributedString::makeCopy(const NSAttributedString& other) {
  auto out = std::make_shared<NSMutableAttributedString>();
  out->appendAttributedString(other);
  return out;
}

// Trims a range to the text without adding location and length, which might overflow. For five
// units, {3, 10} becomes {3, 2} and {9, 1} becomes {5, 0}. The editing methods rely on this before
// forming iterators or indexing.
NSRange NSMutableAttributedString::clamp(NSRange r) const {
  std::size_t loc = std::min(r.location, text_.size());
  std::size_t len = std::min(r.length, text_.size() - loc);
  return NSMakeRange(loc, len);
}

void NSMutableAttributedString::appendAttributedString(const NSAttributedString& other) {
  insertAttributedStringAtIndex(other, text_.size());
}

void NSMutableAttributedString::insertAttributedStringAtIndex(const NSAttributedString& other, std::size_t index) {
  // An index past the end turns into an append.
  index = std::min(index, text_.size());
  // Copies first: `other` may be this very string.
  std::u16string text = other.text_;
  std::vector<AttributesPtr> attrs = other.attrs_;
  text_.insert(index, text);
  attrs_.insert(attrs_.begin() + static_cast<std::ptrdiff_t>(index), attrs.begin(), attrs.end());
}

void NSMutableAttributedString::replaceCharactersInRangeWithString(NSRange range, const std::string& text) {
  range = clamp(range);
  // Chosen before the erase below shifts the entries. In "abcd", replacing {1, 2} takes the
  // attributes of "b", and inserting at {4, 0} takes those of "d". An empty string has nothing to
  // inherit and gets an empty map.
  AttributesPtr inherit;
  if (range.location < attrs_.size()) inherit = attrs_[range.location];
  else if (range.location > 0) inherit = attrs_[range.location - 1];
  else inherit = std::make_shared<const Attributes>();
  std::u16string u = platform::text::toUtf16(text);
  text_.replace(range.location, range.length, u);
  attrs_.erase(attrs_.begin() + static_cast<std::ptrdiff_t>(range.location),
               attrs_.begin() + static_cast<std::ptrdiff_t>(range.location + range.length));
  // Uses the converted length, since the UTF-8 byte count of the argument can differ from the
  // number of units put into the text.
  attrs_.insert(attrs_.begin() + static_cast<std::ptrdiff_t>(range.location), u.size(), inherit);
}

void NSMutableAttributedString::deleteCharactersInRange(NSRange range) {
  range = clamp(range);
  text_.erase(range.location, range.length);
  attrs_.erase(attrs_.begin() + static_cast<std::ptrdiff_t>(range.location),
               attrs_.begin() + static_cast<std::ptrdiff_t>(range.location + range.length));
}

// Applies an edit to a copy of each map and points the units at the result. The old map must stay
// untouched because other strings may hold it. Consecutive units with the same pointer reuse one
// result, so the edit runs once per such stretch and not once per unit.
template <typename F>
void NSMutableAttributedString::editRange(NSRange range, F edit) {
  range = clamp(range);
  AttributesPtr lastIn, lastOut;  // characters that shared attributes keep sharing them
  for (std::size_t i = range.location; i < range.location + range.length; ++i) {
    if (attrs_[i] != lastIn) {
      lastIn = attrs_[i];
      Attributes a = *attrs_[i];
      edit(a);
      lastOut = std::make_shared<const Attributes>(std::move(a));
    }
    attrs_[i] = lastOut;
  }
}

// Replaces the whole map, so attributes missing from the new set are dropped, unlike in
// addAttributesRange.
void NSMutableAttributedString::setAttributesRange(const Attributes& attributes, NSRange range) {
  editRange(range, [&](Attributes& a) { a = attributes; });
}

void NSMutableAttributedString::addAttributeValueRange(const std::string& name, Id value, NSRange range) {
  editRange(range, [&](Attributes& a) {
    // A null value removes the attribute, so this method never stores a null in the map.
    if (value) a[name] = value;
    else a.erase(name);
  });
}

void NSMutableAttributedString::addAttributesRange(const Attributes& attributes, NSRange range) {
  editRange(range, [&](Attributes& a) {
    for (const auto& [k, v] : attributes) {
      if (v) a[k] = v;
      else a.erase(k);
    }
  });
}

void NSMutableAttributedString::removeAttributeRange(const std::string& name, NSRange range) {
  editRange(range, [&](Attributes& a) { a.erase(name); });
}

// ---- measurement

namespace platform::ui {

namespace {
std::shared_ptr<UIFont> defaultFont() { return UIFont::fontWithNameSize("Helvetica", UIFont::kDefaultTextSize); }

// Carries over only line spacing and whether lines break at characters. Alignment, paragraph
// spacing and the differences between the other break modes do not reach the layout options.
void applyParagraph(const NSAttributedString::Attributes& a, TextLayoutOptions& o) {
  auto it = a.find(NSParagraphStyleAttributeName);
  if (it == a.end()) return;
  if (auto p = cast<NSParagraphStyle>(it->second)) {
    o.lineSpacing = p->lineSpacing();
    o.charWrapping = p->lineBreakMode() == NSLineBreakByCharWrapping;
  }
}
}  // namespace

std::vector<TextRun> textRunsOf(const NSAttributedString& s, const std::shared_ptr<UIFont>& fallbackFont) {
  std::vector<TextRun> out;
  // Run ranges count UTF-16 units, so the UTF-8 text has to be converted back before it can be
  // sliced by them.
  const std::u16string text = platform::text::toUtf16(s.string());
  for (const auto& run : s.runs()) {
    TextRun r;
    r.text = decodeUtf16(std::u16string_view(text).substr(run.range.location, run.range.length));
    auto f = run.attributes.find(NSFontAttributeName);
    r.font = f != run.attributes.end() ? cast<UIFont>(f->second) : nullptr;
    // Reached when the font attribute is absent or is not a font. The caller's fallback comes
    // first, then Helvetica at the default text size.
    if (!r.font) r.font = fallbackFont ? fallbackFont : defaultFont();
    auto k = run.attributes.find(NSKernAttributeName);
    if (k != run.attributes.end()) r.kern = platform::doubleValue(k->second);
    auto a = run.attributes.find(NSAttachmentAttributeName);
    if (auto attachment = a != run.attributes.end() ? cast<NSTextAttachment>(a->second) : nullptr) {
      // The layout is told the attachment's own size here. The run still keeps a font, which
      // boundingRectWithSizeOptions reads from the first run.
      r.isObject = true;
      r.objectSize = attachment->measuredSize();
    }
    out.push_back(std::move(r));
  }
  return out;
}

TextLayoutOptions layoutOptionsOf(const NSAttributedString& s) {
  TextLayoutOptions o;
  // The first run's paragraph style governs the whole text, and styles on later runs are ignored.
  // The length check matters because an empty string has no runs, and front() needs one.
  if (s.length() > 0) {
    auto runs = s.runs();
    applyParagraph(runs.front().attributes, o);
  }
  return o;
}

}  // namespace platform::ui

// Sets no maximum width, and the null fallback gives text without a font the default one.
CGSize NSAttributedString::size() const {
  auto o = platform::ui::layoutOptionsOf(*this);
  return platform::ui::layoutText(platform::ui::textRunsOf(*this, nullptr), o).size;
}

CGRect NSAttributedString::boundingRectWithSizeOptions(CGSize size, std::int64_t options) const {
  auto o = platform::ui::layoutOptionsOf(*this);
  auto runs = platform::ui::textRunsOf(*this, nullptr);
  if (options & NSStringDrawingUsesLineFragmentOrigin) {
    // Only the width limits the layout. The height passed in is not used, so the result may be
    // taller than it.
    o.maxWidth = size.width > 0 ? size.width : 0;
    auto r = platform::ui::layoutText(runs, o);
    return CGRect{CGPointZero, r.size};
  }
  // Without line fragments the text is one line on a baseline at the origin.
  o.maxLines = 1;
  auto r = platform::ui::layoutText(runs, o);
  // The top lies one ascender above the baseline at y 0. With an ascender of 15 and a height of
  // 20, the rectangle runs from -15 to 5. Only the first run's font is consulted.
  CGFloat ascender = runs.empty() ? 0 : runs.front().font->ascender();
  return CGRectMake(0, -ascender, r.size.width, r.size.height);
}

namespace NSStringDrawing {

CGSize sizeWithAttributes(const std::string& text, const NSAttributedString::Attributes& attributes) {
  return NSAttributedString(text, attributes).size();
}

CGRect boundingRectWithSizeOptionsAttributes(const std::string& text, CGSize size, std::int64_t options,
                                             const NSAttributedString::Attributes& attributes) {
  return NSAttributedString(text, attributes).boundingRectWithSizeOptions(size, options);
}

CGSize sizeWithFont(const std::string& text, const std::shared_ptr<UIFont>& font) {
  NSAttributedString::Attributes a;
  // Without a font the attribute is left out, so the measurement falls back to the default font.
  if (font) a[NSFontAttributeName] = font;
  return sizeWithAttributes(text, a);
}

// Lays the text out directly as a single run, without building an attributed string. The height
// only caps the result: text 60 high within 40 reports 40, while a height of 0 or less leaves it
// at 60.
CGSize sizeWithFontConstrainedToSizeLineBreakMode(const std::string& text, const std::shared_ptr<UIFont>& font,
                                                  CGSize size, NSLineBreakMode mode) {
  platform::ui::TextLayoutOptions o;
  o.maxWidth = size.width > 0 ? size.width : 0;
  o.charWrapping = mode == NSLineBreakByCharWrapping;
  platform::ui::TextRun run{platform::ui::decodeUtf8(text), font, 0};
  auto r = platform::ui::layoutText({run}, o);
  CGSize s = r.size;
  if (size.height > 0) s.height = std::min(s.height, size.height);
  return s;
}

}  // namespace NSStringDrawing
