#pragma once
// Additions to the platform's image: loading from a URL, a file, the bundle or a part of an
// image; resizable and nine-slice images; plain-colour, faded, tinted, rounded, scaled, rotated
// and snapshot images; three blurs; PNG, JPEG and thumbnail file helpers. The receiver, where
// there is one, is the first parameter. Operations that build images give null when no image
// can be made (no pixels, a size too large for a pixel image).
//
// Only imageWithURL blocks (for the whole download; its callers run it on a background queue).
// The drawing operations make their own offscreen contexts and may run on any thread;
// drawInRectColor draws into the calling thread's current context; the view snapshots read a
// view tree and so belong on the main thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/Foundation.h"
#include "platform/ui/ImageIO.h"
#include "platform/ui/UIKit.h"

namespace UIImageX {

// ---- loading and cutting

// The platform's default request time-out for imageWithURL, and the largest body it takes.
inline constexpr double kURLTimeoutSeconds = 60;
inline constexpr std::size_t kURLMaxBytes = 10u << 20;
// A GET of the URL on the calling thread (blocking it until the answer or the time-out); the
// image decoded from the body when the status is 200, else null (also when no answer came, the
// body is larger than the bound, or it is not an image). TLS peers are verified.
std::shared_ptr<UIImage> imageWithURL(const std::string& url);
// The same with other bounds on time and size.
std::shared_ptr<UIImage> imageWithURLTimeoutMaxBytes(const std::string& url, double timeoutSeconds,
                                                     std::size_t maxBytes);
// The image in the file of that name in the Documents folder.
std::shared_ptr<UIImage> imageWithFileInDomain(const std::string& fileName);
// The image at the main bundle's resource for name and type (no type: "png").
std::shared_ptr<UIImage> imageWithFileInMainBundleOfType(const std::string& name,
                                                         const std::optional<std::string>& type = std::nullopt);
// The named image's pixels again, at the scale and upright.
std::shared_ptr<UIImage> imageNamedScale(const std::string& name, float scale);
// The named image's (or file's) pixels cut to the rectangle (in pixels), at scale 1.
std::shared_ptr<UIImage> imageNamedRect(const std::string& name, const CGRect& rect);
std::shared_ptr<UIImage> imageWithContentsOfFileRect(const std::string& path, const CGRect& rect);
// An upright copy at scale 1: the pixels turned (and mirrored) by the image's orientation.
std::shared_ptr<UIImage> imageRotateToUp(const UIImage& image);
// The upright copy cut to the rectangle (in pixels), at scale 1.
std::shared_ptr<UIImage> getImageCutIntoRect(const UIImage& image, const CGRect& rect);

// ---- resizable images

// The platform's resizable image with these cap insets.
std::shared_ptr<UIImage> resizableImageWithCapInsets_x(const UIImage& image, const UIEdgeInsets& insets);
// The named image resizable with insets (top, left, height - top - 1, width - left - 1): a
// one-point stretch area at (left, top). Null for an empty name.
std::shared_ptr<UIImage> resizeableImageNamedCapLeftCapTop(const std::string& name, double left, double top);
std::shared_ptr<UIImage> resizeableImageNamedCapInsets(const std::string& name, const UIEdgeInsets& insets);
// As above with left = floor(width / 2) and top = floor(height / 2), in single precision.
std::shared_ptr<UIImage> resizeableImageNamed(const std::string& name);
// A nine-slice redraw to the new size at scale 1: corners kept, edges and centre stretched.
std::shared_ptr<UIImage> zj_stretchToImageWithCapInsetsNewSize(const UIImage& image, const UIEdgeInsets& insets,
                                                               CGSize newSize);

// ---- drawing

// An image of the size (points, scale 1) filled with the colour; a zero size gives an empty
// image of zero size.
std::shared_ptr<UIImage> imageWithColorAndSize(const std::shared_ptr<UIColor>& color, CGSize size);
// The image drawn at the alpha (normal blend mode) into its size at scale 1.
std::shared_ptr<UIImage> imageWithImageAlpha(const UIImage& image, CGFloat alpha);
// Corner bits: each extends the clip by the radius past one side, so that side's corners stay
// square (1 right, 2 left, 4 bottom, 8 top).
enum ZJImageCornerBits : std::int64_t {
  ZJImageCornerSquareRight = 1,
  ZJImageCornerSquareLeft = 2,
  ZJImageCornerSquareBottom = 4,
  ZJImageCornerSquareTop = 8,
};
// The image cropped around its centre to the reference size's aspect (when both its sides are
// non-zero) with rounded corners, at the image's scale.
std::shared_ptr<UIImage> roundedCornersImageWithRefSizeAndCornerRadiusCornersType(const UIImage& image, CGSize refSize,
                                                                                 CGFloat radius, std::int64_t cornersType);
// Into the current context: the image in the rectangle, multiplied by the colour inside the
// image's shape (a tinted copy); the context's state is restored afterwards.
void drawInRectColor(const UIImage& image, const CGRect& rect, const std::shared_ptr<UIColor>& color);
// The image stretched to the size, at scale 1.
std::shared_ptr<UIImage> transformToSize(const UIImage& image, CGSize size);
// The pixel image's width and height times the factor, at scale 1.
std::shared_ptr<UIImage> scaleImage(const UIImage& image, CGFloat factor);
// A snapshot of the view's layer tree in its bounds' size, with its opaque flag, at the main
// screen's scale.
std::shared_ptr<UIImage> imageWithView(const UIView& view);

// ---- blurs

// A snapshot of the view at the scale, tent-blurred with a kernel side of the largest odd
// number below n = level × 100 (n = 50 for a level above 1 or below 0). A level whose n is
// below 3 has no blurring kernel: the snapshot comes back unblurred. Null on system versions
// below 5.
std::shared_ptr<UIImage> blurImageWithViewScaleBlurLevel(const UIView& view, CGFloat scale, CGFloat blurLevel);
// The image blurred by three box passes for the radius (in points), its saturation changed by
// the factor, the blur masked by the mask image and the whole tinted; at the main screen's
// scale. Null for an image under 1 point or without pixels, or a mask without pixels.
std::shared_ptr<UIImage> blurImageWithRadiusTintColorSaturationDeltaFactorMaskImage(
    const UIImage& image, CGFloat blurRadius, const std::shared_ptr<UIColor>& tintColor, CGFloat saturationDeltaFactor,
    const std::shared_ptr<UIImage>& maskImage);
// A blur from weighted redraws one point apart, across and then down.
std::shared_ptr<UIImage> imageWithGaussianBlur9(const UIImage& image);

// ---- files

// The image as PNG written to the path atomically; false when it has no PNG data or the write fails.
bool writeToFile(const UIImage& image, const std::string& path);
bool writeToFileInDomain(const UIImage& image, const std::string& fileName);
// The pixel image as a one-image JPEG file at the path; nothing when it cannot be written.
void writeCGImageRefToFilePath(const UIImage& receiver, const CGImageRef& image, const std::string& path);
// The reduction factor for a file of that size: below 2 MiB 1, 4 MiB 2, 5 MiB 3, 8 MiB 4,
// 12 MiB 5, 16 MiB 6, 20 MiB 7, 25 MiB 8, 30 MiB 10, 50 MiB 16, 90 MiB 30, else 100.
std::uint64_t getImageScaleX(const UIImage& receiver, const std::string& path);
// The first image's pixel width and height from its properties; zero without them.
CGSize getCGImageSize(const UIImage& receiver, const std::shared_ptr<CGImageSource>& source);
// The longer side of getCGImageSize divided by getImageScaleX of the path.
std::uint64_t getMaxPixelsPath(const UIImage& receiver, const std::shared_ptr<CGImageSource>& source,
                               const std::string& path);
// The image of a file: one of at most 1 MiB loaded whole; a larger one as an upright thumbnail
// of at most getMaxPixelsPath pixels a side, also written as JPEG to the save path when one is
// given. Null when the file gives no image. The size is not used.
std::shared_ptr<UIImage> getThumbnailFromPathThumbnailSizeSavePath(const UIImage& receiver, const std::string& path,
                                                                   CGSize thumbnailSize,
                                                                   const std::optional<std::string>& savePath);

// Files up to this size are loaded whole by getThumbnailFromPathThumbnailSizeSavePath.
inline constexpr std::uint64_t kWholeFileLimit = 1048576;

}  // namespace UIImageX
