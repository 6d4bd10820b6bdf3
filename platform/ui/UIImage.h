#pragma once
// An image: a pixel image (CGImage.h) shown at a scale (pixels per point) and an orientation,
// with the cap insets of a resizable image; or, for artwork the package does not carry, an
// empty image that keeps its name and a size. Images are immutable once made, so they may be
// made on one thread and shown on another.
//
// Drawing (drawInRect...) goes into the current context (CGContext.h) and comes out upright in
// the interface framework's space, whatever the orientation.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/Values.h"
#include "platform/ui/CGContext.h"
#include "platform/ui/CGImage.h"
#include "platform/ui/UIGeometry.h"

enum UIImageOrientation : std::int64_t {
  UIImageOrientationUp = 0,
  UIImageOrientationDown = 1,     // turned 180°
  UIImageOrientationLeft = 2,     // turned 90° counter-clockwise
  UIImageOrientationRight = 3,    // turned 90° clockwise
  UIImageOrientationUpMirrored = 4,
  UIImageOrientationDownMirrored = 5,
  UIImageOrientationLeftMirrored = 6,
  UIImageOrientationRightMirrored = 7,
};

enum UIImageResizingMode : std::int64_t {
  UIImageResizingModeTile = 0,
  UIImageResizingModeStretch = 1,
};

class UIImage : public NSObject {
  VELNORIA_OBJECT(UIImage, NSObject)
 public:
  // The package's artwork of that name ("name", "name.png", "name.jpg"; the variant for the main
  // screen's scale, "name@2x.png", first). Artwork the package does not carry is an empty image
  // that keeps the name, of the size the package's artwork list "ArtworkSizes.strings" gives for
  // it ("name" = "{w, h}";), else of zero size. Null for an empty name and for artwork that cannot
  // be decoded.
  //
  // The file is read and checked from its header when the image is named (ImageIO.h,
  // decodeDeferred: its size comes from there), and its pixels are decoded once, on whichever
  // thread first draws the image or asks for its pixels. A named image is kept by name while
  // anything else holds it: naming it again meanwhile gives the same image. A memory warning
  // forgets them all (platform::ui::forgetNamedImages). Thread-safe.
  static std::shared_ptr<UIImage> imageNamed(const std::string& name);
  // An empty image (no pixels) of a size (points) and scale.
  static std::shared_ptr<UIImage> imageWithSize(CGSize size, CGFloat scale = 1, std::string name = {});
  // A PNG or JPEG file (a JPEG's orientation entry becomes the image's orientation; "@2x" or
  // "@3x" at the end of the file's name its scale). Null when the file cannot be read or decoded.
  static std::shared_ptr<UIImage> imageWithContentsOfFile(const std::string& path);
  static std::shared_ptr<UIImage> imageWithData(const NSData& data, CGFloat scale = 1);
  // Null for a null pixel image.
  static std::shared_ptr<UIImage> imageWithCGImage(const CGImageRef& image);
  static std::shared_ptr<UIImage> imageWithCGImageScaleOrientation(const CGImageRef& image, CGFloat scale,
                                                                   UIImageOrientation orientation);

  const std::string& name() const { return name_; }
  // In points: the pixel image's size over the scale, sides swapped for the turned orientations.
  CGSize size() const;
  CGFloat scale() const { return scale_; }
  // The pixels, as stored (before the orientation); null for an empty image.
  CGImageRef CGImage() const { return image_; }
  UIImageOrientation imageOrientation() const { return orientation_; }

  // ---- resizable images (copies with cap insets)
  UIEdgeInsets capInsets() const { return capInsets_; }
  UIImageResizingMode resizingMode() const { return resizingMode_; }
  std::int64_t leftCapWidth() const { return leftCapWidth_; }
  std::int64_t topCapHeight() const { return topCapHeight_; }
  std::shared_ptr<UIImage> resizableImageWithCapInsets(const UIEdgeInsets& insets) const;
  std::shared_ptr<UIImage> resizableImageWithCapInsetsResizingMode(const UIEdgeInsets& insets,
                                                                  UIImageResizingMode mode) const;
  // The older form: a one-point stretch area right of the left cap and below the top cap.
  std::shared_ptr<UIImage> stretchableImageWithLeftCapWidthTopCapHeight(std::int64_t leftCapWidth,
                                                                       std::int64_t topCapHeight) const;

  // ---- drawing into the current context (nothing without one or without pixels)
  void drawInRect(const CGRect& rect) const;
  void drawInRectBlendModeAlpha(const CGRect& rect, CGBlendMode mode, CGFloat alpha) const;
  void drawAtPoint(CGPoint point) const;
  void drawAtPointBlendModeAlpha(CGPoint point, CGBlendMode mode, CGFloat alpha) const;

  // The map from stored pixels (width × height) to the upright picture's pixels.
  static CGAffineTransform orientationTransform(UIImageOrientation orientation, CGFloat width, CGFloat height);

  bool isEqual(const NSObject* other) const override;
  std::size_t hash() const override;
  std::string description() const override;

  UIImage(std::string name, CGSize size, CGFloat scale) : name_(std::move(name)), size_(size), scale_(scale) {}

 private:
  std::shared_ptr<UIImage> copy() const;
  std::string name_;
  CGSize size_;  // of an empty image
  CGFloat scale_;
  CGImageRef image_;
  UIImageOrientation orientation_ = UIImageOrientationUp;
  UIEdgeInsets capInsets_;
  UIImageResizingMode resizingMode_ = UIImageResizingModeTile;
  std::int64_t leftCapWidth_ = 0;
  std::int64_t topCapHeight_ = 0;
};

namespace platform::ui {
// Forgets every named image, so that naming one again reads its file anew; images held elsewhere
// stay as they are. UIApplication::simulateMemoryWarning calls it first.
void forgetNamedImages();
}  // namespace platform::ui
