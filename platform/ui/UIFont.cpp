/*
 * Answers a font's metrics, advances and glyph numbers from two process-wide faces, one regular
 * and one bold. A UIFont holds just a name, a size and a bold flag; its measuring methods pick a
 * Face through faceFor() and scale font units by size / unitsPerEm. A Face loads its file when
 * first asked for, falls back to fixed metrics if that fails, and caches what it looks up per
 * character. The name therefore affects measurements only through the bold flag.
 */
#include "platform/ui/UIFont.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <mutex>
#include <unordered_map>

#include "platform/ui/FaceFiles.h"
#include "platform/ui/FontFace.h"
#include "platform/ui/TextLayout.h"

namespace {

using platform::ui::FaceFile;
using platform::ui::FaceFiles;

// The faces' files, found once for the process.
const FaceFiles& faceFiles() {
  static const FaceFiles files = platform::ui::findFaceFiles();
  return files;
}

// The measurements of one face, over the font file's shared face (or fixed metrics when it
// cannot be loaded); its caches are serialised, its FreeType calls made under the face's lock.
class Face {
 public:
  explicit Face(bool bold) { load(bold); }

  bool loaded() const { return shared_ != nullptr; }
  const std::string& family() const { return family_; }
  double unitsPerEm() const { return unitsPerEm_; }
  double ascender() const { return ascender_; }
  double descender() const { return descender_; }
  double height() const { return height_; }

  std::uint32_t glyph(char32_t c) {
    // m_ guards the caches and is taken before the face's own lock, here and in advanceUnits(); a
    // path taking them the other way round could deadlock.
    std::lock_guard<std::mutex> g(m_);
    if (!shared_) return 0;
    auto it = glyphs_.find(c);
    if (it != glyphs_.end()) return it->second;
    platform::ui::FontFace::Lock face(*shared_);
    const auto gid = face.face() ? static_cast<std::uint32_t>(FT_Get_Char_Index(face.face(), c)) : 0u;
    glyphs_.emplace(c, gid);
    return gid;
  }

  // Advance in font units.
  double advanceUnits(char32_t c) {
    std::lock_guard<std::mutex> g(m_);
    auto it = advances_.find(c);
    if (it != advances_.end()) return it->second;
    double adv = shared_ ? faceAdvance(c) : fixedAdvance(c);
    // Kept in font units, so one entry serves every size of the face.
    advances_.emplace(c, adv);
    return adv;
  }

 private:
  static bool isWide(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
  }
  // Wide characters take a full em and others half: at 16 points that is 16 and 8. Control
  // characters take no width.
  double fixedAdvance(char32_t c) const {
    if (c < 0x20 || c == 0x7F) return 0;
    return isWide(c) ? unitsPerEm_ : unitsPerEm_ / 2;
  }
  double faceAdvance(char32_t c) {
    if (c < 0x20 || c == 0x7F) return 0;
    platform::ui::FontFace::Lock face(*shared_);
    if (!face.face()) return fixedAdvance(c);
    FT_UInt gid = FT_Get_Char_Index(face.face(), c);  // 0: the font's missing-glyph box
    FT_Fixed adv = 0;
    // FT_LOAD_NO_SCALE makes FreeType answer in font units, which the callers' division by
    // unitsPerEm relies on. On an error the fixed width steps in, based on the em already loaded.
    if (FT_Get_Advance(face.face(), gid, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING, &adv) != 0) return fixedAdvance(c);
    return static_cast<double>(adv);
  }

  // Both early returns leave the fixed metrics and an empty family in place. Past them all the
  // metrics are replaced together, since mixing the em of one source with the ascender of another
  // would scale wrongly.
  void load(bool bold) {
    const FaceFile& f = bold ? faceFiles().bold : faceFiles().regular;
    if (f.file.empty()) return;
    shared_ = platform::ui::FontFace::open(f.file, f.index);
    if (!shared_) {
      std::fprintf(stderr, "UIFont: cannot load %s; using fixed metrics\n", f.file.c_str());
      return;
    }
    family_ = f.family;
    unitsPerEm_ = shared_->unitsPerEm();
    ascender_ = shared_->ascender();
    descender_ = shared_->descender();
    height_ = shared_->height();
  }

  std::mutex m_;
  platform::ui::FontFace* shared_ = nullptr;
  std::string family_;
  // Fixed metrics (used when no face loads): the CJK face's proportions.
  double unitsPerEm_ = 1000;
  // The descender is negative, being below the baseline; 1160 + 288 = 1448, so leading() comes to
  // 0 with these values.
  double ascender_ = 1160;
  double descender_ = -288;
  double height_ = 1448;
  std::unordered_map<char32_t, double> advances_;
  std::unordered_map<char32_t, std::uint32_t> glyphs_;
};

// The faces live for the process.
Face& faceFor(bool bold) {
  // One flag per face, so asking for regular text does not load the bold file, and threads racing
  // for the first use build a single Face.
  static std::once_flag regularOnce, boldOnce;
  static Face* regular = nullptr;
  static Face* boldFace = nullptr;
  if (bold) {
    std::call_once(boldOnce, [] { boldFace = new Face(true); });
    return *boldFace;
  }
  std::call_once(regularOnce, [] { regular = new Face(false); });
  return *regular;
}

// Finds the words anywhere in the name, in any case: "Some-BoldItalic" is bold. The lambda takes
// unsigned char because std::tolower is undefined for negative values.
bool nameIsBold(const std::string& name) {
  std::string lower = name;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower.find("bold") != std::string::npos || lower.find("heavy") != std::string::npos ||
         lower.find("black") != std::string::npos || lower.find("semibold") != std::string::npos;
}

// NaN fails both comparisons, and infinity or anything from 100000 up fails the second, so these
// get the default as well.
CGFloat sanitizeSize(CGFloat size) {
  // A size of 0 or less (or not a number) reads as the platform's default text size.
  return size > 0 && size < 100000 ? size : UIFont::kDefaultTextSize;
}

}  // namespace

UIFont::UIFont(std::string name, CGFloat size, bool bold) : name_(std::move(name)), size_(sanitizeSize(size)), bold_(bold) {}

std::shared_ptr<UIFont> UIFont::fontWithNameSize(const std::string& name, CGFloat size) {
  if (name.empty()) return systemFontOfSize(size);
  return std::make_shared<UIFont>(name, size, nameIsBold(name));
}

std::shared_ptr<UIFont> UIFont::systemFontOfSize(CGFloat size) {
  return std::make_shared<UIFont>(kSystemFontName, size, false);
}

std::shared_ptr<UIFont> UIFont::boldSystemFontOfSize(CGFloat size) {
  return std::make_shared<UIFont>(kBoldSystemFontName, size, true);
}

// Hands bold_ on instead of reading it from the name again, so the copy measures with the same
// face.
std::shared_ptr<UIFont> UIFont::fontWithSize(CGFloat size) const { return std::make_shared<UIFont>(name_, size, bold_); }

std::string UIFont::faceFamilyName() const { return faceFor(bold_).family(); }

CGFloat UIFont::ascender() const {
  Face& f = faceFor(bold_);
  // With the fixed metrics, size 10 gives 1160 * 10 / 1000 = 11.6; descender() gives -2.88 the
  // same way.
  return f.ascender() * size_ / f.unitsPerEm();
}

CGFloat UIFont::descender() const {
  Face& f = faceFor(bold_);
  return f.descender() * size_ / f.unitsPerEm();
}

CGFloat UIFont::lineHeight() const {
  Face& f = faceFor(bold_);
  return f.height() * size_ / f.unitsPerEm();
}

// Subtracting the negative descender adds it: 11.6 + 2.88 = 14.48 is the height of the glyph area,
// and leading is what the line height has beyond that.
CGFloat UIFont::leading() const { return lineHeight() - (ascender() - descender()); }

CGFloat UIFont::advanceOfCharacter(char32_t c) const {
  Face& f = faceFor(bold_);
  return f.advanceUnits(c) * size_ / f.unitsPerEm();
}

CGFloat UIFont::widthOfText(std::string_view utf8) const {
  Face& f = faceFor(bold_);
  double units = 0;
  // Sums plain advances with no kerning and scales once at the end. A line break adds 0, so text
  // of several lines measures as if it were one.
  for (char32_t c : platform::ui::decodeUtf8(utf8)) units += f.advanceUnits(c);
  return units * size_ / f.unitsPerEm();
}

std::uint32_t UIFont::glyphOfCharacter(char32_t c) const { return faceFor(bold_).glyph(c); }

// Either pointer may be null when the caller does not want that value; on false neither is
// written.
bool UIFont::faceFile(std::string* file, int* index) const {
  if (!faceFor(bold_).loaded()) return false;
  const FaceFile& f = bold_ ? faceFiles().bold : faceFiles().regular;
  if (file) *file = f.file;
  if (index) *index = f.index;
  return true;
}

bool UIFont::isEqual(const NSObject* other) const {
  auto* o = dynamic_cast<const UIFont*>(other);
  return o && o->name_ == name_ && o->size_ == size_;
}

// Built from the same name and size that isEqual() compares, so equal fonts hash alike; a field
// added here must be compared there too.
std::size_t UIFont::hash() const { return std::hash<std::string>()(name_) ^ std::hash<double>()(size_); }

std::string UIFont::description() const {
  return "<UIFont: font-family: \"" + name_ + "\"; font-size: " + CGFloatDescription(size_) + "pt>";
}
