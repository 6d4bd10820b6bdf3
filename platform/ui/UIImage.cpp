/*
 * Makes images from names, files, bytes or pixel images and draws them upright, whole or in nine
 * slices, into the current graphics context. Factories that have pixels end in
 * imageWithCGImageScaleOrientation, which puts scale and orientation in range, so size() can
 * divide by the scale. Lookups by name go through a shared table of weak references, whose lock is
 * not held while a file is read. The drawing methods all lead to drawInRectBlendModeAlpha, which
 * restores the context's state when it is done. Resizable variants are altered copies, so the
 * image they came from stays as it was.
 */
#include "platform/ui/UIImage.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_map>
#include <vector>

#include "platform/core/NSBundle.h"
#include "platform/home/SharedObject.h"
#include "platform/ui/ImageIO.h"
#include "platform/ui/UIScreen.h"

namespace {
// These orientations swap the sides between stored pixels and the upright picture: 300 x 200
// stored, turned Right, is 200 x 300 upright.
bool turned(UIImageOrientation o) {
  return o == UIImageOrientationLeft || o == UIImageOrientationRight || o == UIImageOrientationLeftMirrored ||
         o == UIImageOrientationRightMirrored;
}

// The length test must come first: the subtraction is unsigned and would wrap for an s shorter
// than the tail.
bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// "@2x" or "@3x" at the end of a file's name (before its type) is the image's scale.
CGFloat scaleOfFileName(const std::string& path) {
  // Only the part after the last slash counts, so a folder called "art@2x" does not change the
  // scale.
  std::string stem = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
  if (auto dot = stem.find_last_of('.'); dot != std::string::npos) stem.resize(dot);
  if (endsWith(stem, "@2x")) return 2;
  if (endsWith(stem, "@3x")) return 3;
  return 1;
}

// Decodes the pixels at once, unlike readNamedImage, which defers that to the first drawing.
std::shared_ptr<UIImage> decodeBytes(const std::string& bytes, CGFloat scale) {
  auto d = platform::image::decode(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  if (!d.image) return nullptr;
  return UIImage::imageWithCGImageScaleOrientation(d.image, scale, platform::image::orientationFromEXIF(d.exifOrientation));
}

// Named images, by name, the screen's scale and the resources folder they were looked up for (a
// test may change the last two), each kept only while something else holds it.
struct NamedImages {
  // An entry outlives its image: the weak pointer merely expires, and the entry stays until it is
  // refilled, swept or forgotten.
  std::unordered_map<std::string, std::weak_ptr<UIImage>> images;
  std::size_t sweepAbove = 64;  // entries whose images have gone are swept out past this count
};

// The static is set up on the first call, which C++ guards against threads arriving together;
// later calls get the same table.
platform::SharedValue<NamedImages>& namedImages() {
  static auto& table = platform::SharedValue<NamedImages>::make();
  return table;
}

// The artwork of that name, as imageNamed describes it, made anew (the caller names it).
std::shared_ptr<UIImage> readNamedImage(const std::string& name, NSBundle& bundle, int preferredScale) {
  std::string base = name;
  std::vector<std::string> types = {"png", "jpg", "jpeg"};
  // A name with a type is looked up under that type alone: "star.jpg" becomes base "star" with
  // types {"jpg"}, t + 1 skipping the dot.
  for (const char* t : {".png", ".jpg", ".jpeg"})
    if (endsWith(name, t)) {
      base = name.substr(0, name.size() - std::string(t).size());
      types = {t + 1};
    }
  // For scale 3 the order is star@3x, star, star@2x, star@3x; the repeat costs only one more
  // failed lookup.
  std::vector<std::string> variants = {base + "@" + std::to_string(preferredScale) + "x", base, base + "@2x",
                                       base + "@3x"};
  for (const auto& type : types) {
    for (const auto& variant : variants) {
      auto path = bundle.pathForResourceOfType(variant, type);
      if (!path) continue;
      auto bytes = platform::image::readFile(*path);
      // Checked from its header now, decoded when first drawn.
      auto file = bytes ? platform::image::decodeDeferred(std::move(*bytes)) : platform::image::Decoded{};
      // The first path found settles the matter: if that file fails, no other variant is tried and
      // the caller gets null, not the empty image used for absent artwork.
      if (!file.image) return nullptr;
      // The scale is that of the file found, not the one preferred: "star.png" taken on a 2x
      // screen has scale 1.
      return UIImage::imageWithCGImageScaleOrientation(file.image, scaleOfFileName(*path),
                                                       platform::image::orientationFromEXIF(file.exifOrientation));
    }
  }
  // Artwork the package does not carry: an empty image of the size the artwork list names.
  CGSize size = CGSizeZero;
  // A result equal to the name itself counts as no entry, and the size stays zero.
  const std::string listed = bundle.localizedStringForKeyValueTable(name, "", "ArtworkSizes");
  if (listed != name) size = CGSizeFromString(listed);
  return std::make_shared<UIImage>(name, size, 1);
}
}  // namespace

std::shared_ptr<UIImage> UIImage::imageNamed(const std::string& name) {
  if (name.empty()) return nullptr;
  auto bundle = NSBundle::mainBundle();
  // Clamped before rounding, as the variant's name needs a whole number from 1 to 3: 2.6 gives 3
  // and 0.5 gives 1.
  const int preferred = static_cast<int>(std::lround(std::clamp(UIScreen::mainScreen()->scale(), 1.0, 3.0)));
  const std::string key = name + '\n' + std::to_string(preferred) + '\n' + bundle->resourcePath();
  auto& table = namedImages();
  // lock() turns the weak pointer into an owning one while the table is held; an expired entry
  // gives null and the file is read again below.
  if (auto kept = table.with([&](NamedImages& t) {
        auto it = t.images.find(key);
        return it == t.images.end() ? nullptr : it->second.lock();
      }))
    return kept;
  // Read outside the lock; a thread that named the same image meanwhile has the one kept.
  auto made = readNamedImage(name, *bundle, preferred);
  // A failure is not recorded, so naming the image again tries the file again.
  if (!made) return nullptr;
  // Set before the image enters the table, since from then on other threads may hold it and it
  // must no longer change.
  made->name_ = name;
  return table.with([&](NamedImages& t) {
    // Second check, for two threads that both missed above: the first to arrive stores its image,
    // the other drops its own and returns the stored one, so both share one object.
    std::weak_ptr<UIImage>& slot = t.images[key];
    if (auto other = slot.lock()) return other;
    slot = made;
    if (t.images.size() > t.sweepAbove) {
      // The new image survives the sweep because made still holds it. With 65 entries of which 40
      // are alive, the next sweep waits for more than 80; with 10 alive, for more than 64.
      // Doubling keeps sweeps rare as the table grows.
      std::erase_if(t.images, [](const auto& entry) { return entry.second.expired(); });
      t.sweepAbove = std::max<std::size_t>(64, 2 * t.images.size());
    }
    return made;
  });
}

// The old entries are swapped into a local and destroyed after the table is released; the sweep
// limit goes back to 64 with them.
void platform::ui::forgetNamedImages() {
  NamedImages gone;
  namedImages().with([&](NamedImages& t) { std::swap(t, gone); });
}

// A zero, negative or NaN scale fails the test and becomes 1.
std::shared_ptr<UIImage> UIImage::imageWithSize(CGSize size, CGFloat scale, std::string name) {
  return std::make_shared<UIImage>(std::move(name), size, scale > 0 ? scale : 1);
}

std::shared_ptr<UIImage> UIImage::imageWithContentsOfFile(const std::string& path) {
  auto bytes = platform::image::readFile(path);
  return bytes ? decodeBytes(*bytes, scaleOfFileName(path)) : nullptr;
}

// Bytes carry no file name to read a scale from, so the caller gives it.
std::shared_ptr<UIImage> UIImage::imageWithData(const NSData& data, CGFloat scale) {
  auto d = platform::image::decode(data.bytes().data(), data.length());
  if (!d.image) return nullptr;
  return imageWithCGImageScaleOrientation(d.image, scale, platform::image::orientationFromEXIF(d.exifOrientation));
}

std::shared_ptr<UIImage> UIImage::imageWithCGImage(const CGImageRef& image) {
  return imageWithCGImageScaleOrientation(image, 1, UIImageOrientationUp);
}

std::shared_ptr<UIImage> UIImage::imageWithCGImageScaleOrientation(const CGImageRef& image, CGFloat scale,
                                                                   UIImageOrientation orientation) {
  if (!image) return nullptr;
  // size() divides by the scale, so zero, negative, NaN and infinite values become 1. The zero
  // size is not used once image_ is set.
  auto out = std::make_shared<UIImage>(std::string(), CGSizeZero, scale > 0 && std::isfinite(scale) ? scale : 1);
  // From here size() follows the pixel image and ignores size_.
  out->image_ = image;
  // A number outside the enum, such as 8 or -1, is shown as Up.
  out->orientation_ = orientation >= UIImageOrientationUp && orientation <= UIImageOrientationRightMirrored
                          ? orientation
                          : UIImageOrientationUp;
  return out;
}

CGSize UIImage::size() const {
  if (!image_) return size_;
  // 300 x 200 pixels at scale 2 are 150 x 100 points, returned as 100 x 150 when turned.
  const CGFloat w = static_cast<CGFloat>(image_->width()) / scale_, h = static_cast<CGFloat>(image_->height()) / scale_;
  return turned(orientation_) ? CGSizeMake(h, w) : CGSizeMake(w, h);
}

// The constructor takes only name, size and scale; each other field must be copied by hand here,
// or resizable variants would lose it.
std::shared_ptr<UIImage> UIImage::copy() const {
  auto c = std::make_shared<UIImage>(name_, size_, scale_);
  c->image_ = image_;
  c->orientation_ = orientation_;
  c->capInsets_ = capInsets_;
  c->resizingMode_ = resizingMode_;
  c->leftCapWidth_ = leftCapWidth_;
  c->topCapHeight_ = topCapHeight_;
  return c;
}

std::shared_ptr<UIImage> UIImage::resizableImageWithCapInsets(const UIEdgeInsets& insets) const {
  return resizableImageWithCapInsetsResizingMode(insets, UIImageResizingModeTile);
}

// Insets are kept as given; drawing checks them against the size and shows the image whole when
// they do not fit.
std::shared_ptr<UIImage> UIImage::resizableImageWithCapInsetsResizingMode(const UIEdgeInsets& insets,
                                                                         UIImageResizingMode mode) const {
  auto c = copy();
  c->capInsets_ = insets;
  c->resizingMode_ = mode;
  return c;
}

std::shared_ptr<UIImage> UIImage::stretchableImageWithLeftCapWidthTopCapHeight(std::int64_t left,
                                                                              std::int64_t top) const {
  auto c = copy();
  c->leftCapWidth_ = left;
  c->topCapHeight_ = top;
  // For a width of 21 and left 10 the right inset is 21 - 10 - 1 = 10, leaving points 10 to 11 to
  // stretch. A left cap of 21 gives -1, and drawing then does not slice.
  const CGSize s = size();
  // The stretch area is the one point after each cap (none on an axis whose cap is 0).
  c->capInsets_ = UIEdgeInsetsMake(static_cast<CGFloat>(top), static_cast<CGFloat>(left),
                                   top > 0 ? s.height - static_cast<CGFloat>(top) - 1 : 0,
                                   left > 0 ? s.width - static_cast<CGFloat>(left) - 1 : 0);
  c->resizingMode_ = UIImageResizingModeStretch;
  return c;
}

// Each case turns or mirrors about the origin, then shifts the result back to start at (0, 0).
// Right maps (x, y) to (h - y, x): with 300 x 200 pixels, (0, 0) goes to (200, 0) and (300, 200)
// to (0, 300).
CGAffineTransform UIImage::orientationTransform(UIImageOrientation o, CGFloat w, CGFloat h) {
  switch (o) {
    case UIImageOrientationDown: return CGAffineTransformMake(-1, 0, 0, -1, w, h);
    case UIImageOrientationLeft: return CGAffineTransformMake(0, -1, 1, 0, 0, w);
    case UIImageOrientationRight: return CGAffineTransformMake(0, 1, -1, 0, h, 0);
    case UIImageOrientationUpMirrored: return CGAffineTransformMake(-1, 0, 0, 1, w, 0);
    case UIImageOrientationDownMirrored: return CGAffineTransformMake(1, 0, 0, -1, 0, h);
    case UIImageOrientationLeftMirrored: return CGAffineTransformMake(0, 1, 1, 0, 0, 0);
    case UIImageOrientationRightMirrored: return CGAffineTransformMake(0, -1, -1, 0, h, w);
    case UIImageOrientationUp:
    default: return CGAffineTransformIdentity;
  }
}

void UIImage::drawInRect(const CGRect& rect) const { drawInRectBlendModeAlpha(rect, kCGBlendModeNormal, 1); }

void UIImage::drawInRectBlendModeAlpha(const CGRect& rect, CGBlendMode mode, CGFloat alpha) const {
  auto ctx = UIGraphicsGetCurrentContext();
  if (!ctx || !image_) return;
  // A negative width or height becomes positive with the origin moved, so such a rectangle does
  // not mirror the picture.
  const CGRect r = CGRectStandardize(rect);
  if (!std::isfinite(r.origin.x) || !std::isfinite(r.origin.y) || !std::isfinite(r.size.width) ||
      !std::isfinite(r.size.height) || !(r.size.width > 0) || !(r.size.height > 0))
    return;
  const CGFloat w = static_cast<CGFloat>(image_->width()), h = static_cast<CGFloat>(image_->height());
  // Upright pixels are divided by upright sides, so both axes shrink by the image's scale: 200
  // pixels over 100 points is a factor of 0.5.
  const CGFloat uprightW = turned(orientation_) ? h : w, uprightH = turned(orientation_) ? w : h;
  const CGSize points = size();
  // A stored pixel to a point of the upright picture.
  const CGAffineTransform toPoints = CGAffineTransformConcat(
      orientationTransform(orientation_, w, h),
      CGAffineTransformMakeScale(points.width / uprightW, points.height / uprightH));
  // The part `from` of the upright picture (points) drawn into `to`: cut out first, so that its
  // edges are its own when it is stretched (an upright picture; others are drawn through the
  // whole picture).
  auto piece = [&](const CGRect& from, const CGRect& to) {
    // Empty pieces are normal, as when a cap is 0. The negated tests also stop NaN, and the
    // divisions below need sides above zero.
    if (!(from.size.width > 0) || !(from.size.height > 0) || !(to.size.width > 0) || !(to.size.height > 0)) return;
    // The cut is made in stored pixels, which match the upright picture only for Up.
    if (orientation_ == UIImageOrientationUp && (from.size.width < points.width || from.size.height < points.height)) {
      // Pixels per point: at scale 2, a piece starting at point 10 is cut from pixel 20.
      const CGFloat sx = w / points.width, sy = h / points.height;
      if (auto part = CGImageCreateWithImageInRect(
              image_, CGRectMake(from.origin.x * sx, from.origin.y * sy, from.size.width * sx, from.size.height * sy))) {
        // Scaled by the part's own pixel size, so it fills the target whatever size the cut came
        // out at.
        ctx->drawImageWithTransform(*part, CGAffineTransformMake(to.size.width / static_cast<CGFloat>(part->width()), 0, 0,
                                                                 to.size.height / static_cast<CGFloat>(part->height()),
                                                                 to.origin.x, to.origin.y));
      }
      return;
    }
    // Maps from onto to: 10..20 onto 100..140 has factor 4 and shift 100 - 10 * 4 = 60.
    const CGAffineTransform map = CGAffineTransformMake(to.size.width / from.size.width, 0, 0,
                                                        to.size.height / from.size.height,
                                                        to.origin.x - from.origin.x * to.size.width / from.size.width,
                                                        to.origin.y - from.origin.y * to.size.height / from.size.height);
    ctx->saveGState();
    // The whole picture is drawn, so the clip hides all but this piece; the save and restore keep
    // it from limiting the next one.
    ctx->clipToRect(to);
    ctx->drawImageWithTransform(*image_, CGAffineTransformConcat(toPoints, map));
    ctx->restoreGState();
  };
  ctx->saveGState();
  ctx->setBlendMode(mode);
  // Multiplied, not replaced, so an image at 0.5 in a context at 0.5 comes out at 0.25.
  ctx->setAlpha(ctx->alpha() * alpha);
  const UIEdgeInsets c = capInsets_;
  // Slicing needs a positive inset, no negative one, and caps that fit the picture. The 1e-9 lets
  // caps that exactly meet pass despite rounding.
  const bool sliced = (c.top > 0 || c.left > 0 || c.bottom > 0 || c.right > 0) && c.left + c.right < points.width + 1e-9 &&
                      c.top + c.bottom < points.height + 1e-9 && c.left >= 0 && c.right >= 0 && c.top >= 0 &&
                      c.bottom >= 0;
  if (!sliced) {
    piece(CGRect{CGPointZero, points}, r);
  } else {
    // Nine pieces: the corners as they are, the edges and the middle stretched (or tiled) to fill.
    const CGFloat sx[4] = {0, c.left, points.width - c.right, points.width};
    const CGFloat sy[4] = {0, c.top, points.height - c.bottom, points.height};
    // In a small target each cap gets at most half, so the two meet and never overlap: caps of 10
    // in a width of 12 become 6 and 6.
    const CGFloat left = std::min(c.left, r.size.width / 2), right = std::min(c.right, r.size.width / 2);
    const CGFloat top = std::min(c.top, r.size.height / 2), bottom = std::min(c.bottom, r.size.height / 2);
    const CGFloat dx[4] = {r.origin.x, r.origin.x + left, CGRectGetMaxX(r) - right, CGRectGetMaxX(r)};
    const CGFloat dy[4] = {r.origin.y, r.origin.y + top, CGRectGetMaxY(r) - bottom, CGRectGetMaxY(r)};
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i) {
        const CGRect from = CGRectMake(sx[i], sy[j], sx[i + 1] - sx[i], sy[j + 1] - sy[j]);
        const CGRect to = CGRectMake(dx[i], dy[j], dx[i + 1] - dx[i], dy[j + 1] - dy[j]);
        const bool stretchesX = i == 1, stretchesY = j == 1;
        if (resizingMode_ == UIImageResizingModeTile && (stretchesX || stretchesY) && from.size.width > 0 &&
            from.size.height > 0) {
          // Tiles at the piece's own size (a few thousand at most; beyond that it is stretched).
          const CGFloat tw = stretchesX ? from.size.width : to.size.width;
          const CGFloat th = stretchesY ? from.size.height : to.size.height;
          // A 1 x 1 middle over 60 x 60 makes 3600 tiles; over 80 x 80 it would make 6400 and is
          // stretched.
          const double count = std::ceil(to.size.width / tw) * std::ceil(to.size.height / th);
          if (count <= 4096) {
            ctx->saveGState();
            // The last tiles may overrun: tiles of 10 over a width of 25 start at 0, 10 and 20,
            // and the third is cut at 25.
            ctx->clipToRect(to);
            for (CGFloat y = to.origin.y; y < CGRectGetMaxY(to); y += th)
              for (CGFloat x = to.origin.x; x < CGRectGetMaxX(to); x += tw) piece(from, CGRectMake(x, y, tw, th));
            ctx->restoreGState();
            continue;
          }
        }
        // Reached by corners, by Stretch mode and by pieces needing too many tiles.
        piece(from, to);
      }
  }
  ctx->restoreGState();
}

void UIImage::drawAtPoint(CGPoint point) const { drawAtPointBlendModeAlpha(point, kCGBlendModeNormal, 1); }

void UIImage::drawAtPointBlendModeAlpha(CGPoint point, CGBlendMode mode, CGFloat alpha) const {
  drawInRectBlendModeAlpha(CGRect{point, size()}, mode, alpha);
}

// Pixels, orientation and caps are not compared, so a resizable copy of a named image equals its
// source.
bool UIImage::isEqual(const NSObject* other) const {
  if (other == this) return true;
  auto* o = dynamic_cast<const UIImage*>(other);
  // Named artwork is the same image by name; unnamed images only by identity.
  return o && !name_.empty() && o->name_ == name_ && o->size() == size() && o->scale_ == scale_;
}

// Equal images share a name and thus a hash. Unnamed images all share one hash and are told apart
// by isEqual.
std::size_t UIImage::hash() const { return std::hash<std::string>()(name_); }

std::string UIImage::description() const {
  const CGSize s = size();
  return "<UIImage: " + (name_.empty() ? std::string("(unnamed)") : "'" + name_ + "'") + " " +
         CGFloatDescription(s.width) + "x" + CGFloatDescription(s.height) + ">";
}
