/*
 * Loads, cuts, stretches, blurs and stores images. Drawing into a new image runs inside an
 * ImageContext, which pairs the begin and end of a graphics context: test it for null, draw
 * through it, and take image() before it goes out of scope. Cutting works on stored pixels through
 * cut. A failed load or context gives a null image, which the helpers test and pass on. Contexts
 * begun with scale 1 give one pixel per point, whatever the source's scale. The thumbnail
 * functions at the end let the file's size decide between decoding it whole and decoding it
 * reduced.
 */
#include "foundation/UIImage+X.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "foundation/NSFileManager+X.h"
#include "foundation/UIDevice+X.h"
#include "platform/core/PropertyCoding.h"
#include "platform/net/HTTPSession.h"
#include "platform/ui/Accelerate.h"

namespace UIImageX {

namespace {
// An image context for the length of one drawing: begun on construction, ended on destruction.
class ImageContext {
 public:
  ImageContext(CGSize size, bool opaque, CGFloat scale) {
    UIGraphicsBeginImageContextWithOptions(size, opaque, scale);
    ctx_ = UIGraphicsGetCurrentContext();
  }
  // Runs on early returns too, and when ctx_ is null, so each begin has its end; a missing one
  // would leave later drawing in the wrong context.
  ~ImageContext() { UIGraphicsEndImageContext(); }
  // A copy would end the context twice.
  ImageContext(const ImageContext&) = delete;
  ImageContext& operator=(const ImageContext&) = delete;
  // Null when the size was too large for a pixel image.
  CGContext* operator->() const { return ctx_.get(); }
  explicit operator bool() const { return ctx_ != nullptr; }
  const CGContextRef& context() const { return ctx_; }
  // Reads the topmost context, so no other may have been begun since and still be open.
  std::shared_ptr<UIImage> image() const { return ctx_ ? UIGraphicsGetImageFromCurrentImageContext() : nullptr; }

 private:
  CGContextRef ctx_;
};

CGRect timesScale(const CGRect& r, CGFloat s) {
  return CGRectMake(r.origin.x * s, r.origin.y * s, r.size.width * s, r.size.height * s);
}

// The rectangle counts stored pixels, not points, and ignores the orientation: with a scale of 2,
// the left 10 points are 20 pixels. A null image passes through as null, which lets callers hand
// over a loader's result unchecked.
std::shared_ptr<UIImage> cut(const std::shared_ptr<UIImage>& image, const CGRect& rect) {
  if (!image) return nullptr;
  return UIImage::imageWithCGImage(CGImageCreateWithImageInRect(image->CGImage(), rect));
}

// The drawing space flipped to the platform's (y up) within an image context of `height` points,
// so that drawImage shows a pixel image upright.
void flip(CGContext& ctx, CGFloat height) {
  // The later call acts on a point first: y becomes y - height, then height - y. In a context of
  // 100 points, 0 goes to 100 and 30 to 70. Swapped calls would shift the picture out of view.
  ctx.scaleCTM(1, -1);
  ctx.translateCTM(0, -height);
}

// A view of the context's own memory, not a copy: filters write straight into the context, which
// must outlive the buffer.
vImage_Buffer bufferOf(CGContext& ctx) {
  return vImage_Buffer{ctx.data(), ctx.height(), ctx.width(), ctx.bytesPerRow()};
}
}  // namespace

// ---- loading and cutting

std::shared_ptr<UIImage> imageWithURL(const std::string& url) {
  return imageWithURLTimeoutMaxBytes(url, kURLTimeoutSeconds, kURLMaxBytes);
}

std::shared_ptr<UIImage> imageWithURLTimeoutMaxBytes(const std::string& url, double timeoutSeconds,
                                                     std::size_t maxBytes) {
  auto manager = HTTPSessionManager::manager();
  manager->responseSerializer = nullptr;  // the body as it came
  manager->maxResponseBytes = maxBytes;
  manager->requestSerializer->timeoutInterval = timeoutSeconds;
  auto request = manager->requestSerializer->requestWithMethodURLStringParametersError("GET", url, nullptr, nullptr);
  if (!request) return nullptr;
  std::shared_ptr<NSHTTPURLResponse> response;
  std::shared_ptr<NSError> error;
  // The calling thread waits here for the answer. An error, a status other than 200 or a missing
  // body gives null.
  auto body = cast<NSData>(manager->sendSynchronousRequestReturningResponseError(request, &response, &error));
  if (error || !response || response->statusCode != 200 || !body) return nullptr;
  return UIImage::imageWithData(*body);
}

std::shared_ptr<UIImage> imageWithFileInDomain(const std::string& fileName) {
  return UIImage::imageWithContentsOfFile(NSFileManagerX::pathInDocuments(fileName));
}

std::shared_ptr<UIImage> imageWithFileInMainBundleOfType(const std::string& name, const std::optional<std::string>& type) {
  auto path = NSBundle::mainBundle()->pathForResourceOfType(name, type.value_or("png"));
  return path ? UIImage::imageWithContentsOfFile(*path) : nullptr;
}

std::shared_ptr<UIImage> imageNamedScale(const std::string& name, float scale) {
  auto image = UIImage::imageNamed(name);
  // The same pixels under another scale: 40 pixels at scale 2 measure 20 points. The orientation
  // is set to up, whatever the loaded image had.
  return image ? UIImage::imageWithCGImageScaleOrientation(image->CGImage(), scale, UIImageOrientationUp) : nullptr;
}

std::shared_ptr<UIImage> imageNamedRect(const std::string& name, const CGRect& rect) {
  return cut(UIImage::imageNamed(name), rect);
}

std::shared_ptr<UIImage> imageWithContentsOfFileRect(const std::string& path, const CGRect& rect) {
  return cut(UIImage::imageWithContentsOfFile(path), rect);
}

std::shared_ptr<UIImage> imageRotateToUp(const UIImage& image) {
  auto cg = image.CGImage();
  if (!cg) return nullptr;
  // A bitmap of the upright picture's pixels, the stored pixels drawn into it turned by the
  // orientation (mirrored orientations included).
  const bool turned = image.imageOrientation() == UIImageOrientationLeft ||
                      image.imageOrientation() == UIImageOrientationRight ||
                      image.imageOrientation() == UIImageOrientationLeftMirrored ||
                      image.imageOrientation() == UIImageOrientationRightMirrored;
  // A quarter turn swaps the sides: 40 by 30 stored pixels make a bitmap 30 wide and 40 high.
  const auto w = static_cast<CGFloat>(turned ? cg->height() : cg->width());
  const auto h = static_cast<CGFloat>(turned ? cg->width() : cg->height());
  auto bitmap = CGContext::createBitmap(static_cast<std::size_t>(w), static_cast<std::size_t>(h), cg->isOpaque());
  if (!bitmap) return nullptr;
  // Copy mode replaces the bitmap's pixels instead of blending with them, so translucent pixels
  // keep their values.
  bitmap->setBlendMode(kCGBlendModeCopy);
  // The bitmap's space has y up; the pixel map counts rows down from its top.
  bitmap->drawImageWithTransform(*cg, CGAffineTransformConcat(
                                          UIImage::orientationTransform(image.imageOrientation(),
                                                                        static_cast<CGFloat>(cg->width()),
                                                                        static_cast<CGFloat>(cg->height())),
                                          CGAffineTransformMake(1, 0, 0, -1, 0, h)));
  return UIImage::imageWithCGImage(bitmap->createImage());
}

std::shared_ptr<UIImage> getImageCutIntoRect(const UIImage& image, const CGRect& rect) {
  // Turned upright first, so the rectangle is measured in the picture as seen, in pixels.
  return cut(imageRotateToUp(image), rect);
}

// ---- resizable images

std::shared_ptr<UIImage> resizableImageWithCapInsets_x(const UIImage& image, const UIEdgeInsets& insets) {
  // The platform here always offers cap insets, so the older stretchable form is not needed.
  return image.resizableImageWithCapInsets(insets);
}

std::shared_ptr<UIImage> resizeableImageNamedCapLeftCapTop(const std::string& name, double left, double top) {
  auto image = UIImage::imageNamed(name);
  if (!image) return nullptr;
  const CGSize s = image->size();
  // The caps leave one point between them to stretch: a height of 20 with top 8 gives bottom 11,
  // and 8 + 11 + 1 = 20.
  return resizableImageWithCapInsets_x(*image, UIEdgeInsetsMake(top, left, s.height - top - 1, s.width - left - 1));
}

std::shared_ptr<UIImage> resizeableImageNamedCapInsets(const std::string& name, const UIEdgeInsets& insets) {
  auto image = UIImage::imageNamed(name);
  return image ? resizableImageWithCapInsets_x(*image, insets) : nullptr;
}

std::shared_ptr<UIImage> resizeableImageNamed(const std::string& name) {
  auto image = UIImage::imageNamed(name);
  if (!image) return nullptr;
  const CGSize s = image->size();
  // Splits at the middle: a width of 21 gives caps of 10 and 10, a width of 20 gives 10 and 9. The
  // call below looks the image up again by name.
  const float left = std::floor(static_cast<float>(s.width) / 2.0f);
  const float top = std::floor(static_cast<float>(s.height) / 2.0f);
  return resizeableImageNamedCapLeftCapTop(name, left, top);
}

// Redraws the image in nine pieces: corners keep their size, edges stretch along their length and
// the centre both ways. With a width of 30, side caps of 10 and a new width of 100, the middle 10
// points become 80.
std::shared_ptr<UIImage> zj_stretchToImageWithCapInsetsNewSize(const UIImage& image, const UIEdgeInsets& insets,
                                                               CGSize newSize) {
  ImageContext ctx(newSize, false, 1);
  if (!ctx) return nullptr;
  const CGSize src = image.size();
  const CGFloat W = src.width, H = src.height, E = newSize.width, F = newSize.height;
  const CGFloat t = insets.top, l = insets.left, b = insets.bottom, r = insets.right;
  // Pieces are cut from the pixels: their rectangles in points times the image's scale.
  auto piece = [&](const CGRect& from, const CGRect& to) {
    auto part = CGImageCreateWithImageInRect(image.CGImage(), timesScale(from, image.scale()));
    if (auto p = UIImage::imageWithCGImage(part)) p->drawInRect(to);
  };
  if (l > 0 && t > 0) piece(CGRectMake(0, 0, l, t), CGRectMake(0, 0, l, t));
  if (r > 0 && t > 0) piece(CGRectMake(W - r, 0, r, t), CGRectMake(E - r, 0, r, t));
  if (l > 0 && b > 0) piece(CGRectMake(0, H - b, l, b), CGRectMake(0, F - b, l, b));
  if (r > 0 && b > 0) piece(CGRectMake(W - r, H - b, r, b), CGRectMake(E - r, F - b, r, b));
  if (t > 0) piece(CGRectMake(l, 0, W - l - r, t), CGRectMake(l, 0, E - l - r, t));
  if (l > 0) piece(CGRectMake(0, t, l, H - t - b), CGRectMake(0, t, l, F - t - b));
  if (r > 0) piece(CGRectMake(W - r, t, r, H - t - b), CGRectMake(E - r, t, r, F - t - b));
  if (b > 0) piece(CGRectMake(l, H - b, W - l - r, b), CGRectMake(l, F - b, E - l - r, b));
  piece(CGRectMake(l, t, W - l - r, H - t - b), CGRectMake(l, t, E - l - r, F - t - b));
  return ctx.image();
}

// ---- drawing

std::shared_ptr<UIImage> imageWithColorAndSize(const std::shared_ptr<UIColor>& color, CGSize size) {
  ImageContext ctx(size, false, 1);
  if (!ctx) return nullptr;
  ctx->setFillColorWithColor(color);
  ctx->fillRect(CGRect{CGPointZero, size});
  return ctx.image();
}

std::shared_ptr<UIImage> imageWithImageAlpha(const UIImage& image, CGFloat alpha) {
  ImageContext ctx(image.size(), false, 1);
  if (!ctx) return nullptr;
  image.drawInRectBlendModeAlpha(CGRect{CGPointZero, image.size()}, kCGBlendModeNormal, alpha);
  return ctx.image();
}

// Crops the image about its centre to refSize's proportions, then clips its corners. Only the
// ratio of refSize counts, and a zero side in it means no crop. The result keeps the image's
// scale.
std::shared_ptr<UIImage> roundedCornersImageWithRefSizeAndCornerRadiusCornersType(const UIImage& image, CGSize refSize,
                                                                                 CGFloat radius,
                                                                                 std::int64_t cornersType) {
  const CGSize s = image.size();
  CGSize cropped = s;
  CGPoint origin = CGPointZero;
  const CGFloat a = refSize.width, b = refSize.height;
  if (a != 0 && b != 0) {
    // This is the height that goes with the full width. An image of 200 by 100 with a 1 by 1
    // reference gets 200, more than its 100, so the width falls to 100 and drawing starts at x =
    // -50. At 100 by 200 it gets 100, and the height is cut instead, from y = -50.
    const CGFloat l = b * s.width / a;
    if (s.height < l) {
      cropped.width = a * s.height / b;
      origin.x = -(s.width - cropped.width) / 2;
    } else {
      cropped.height = l;
      origin.y = -(s.height - l) / 2;
    }
  }
  ImageContext ctx(cropped, false, image.scale());
  if (!ctx) return nullptr;
  CGRect clip{CGPointZero, cropped};
  // The path rounds all four corners; an edge that stays square is pushed out by the radius, so
  // its curves fall outside the context. Left and top also move the origin, and the added length
  // holds the opposite edge in place.
  if (cornersType & ZJImageCornerSquareRight) clip.size.width += radius;
  if (cornersType & ZJImageCornerSquareLeft) clip.origin.x -= radius, clip.size.width += radius;
  if (cornersType & ZJImageCornerSquareBottom) clip.size.height += radius;
  if (cornersType & ZJImageCornerSquareTop) clip.origin.y -= radius, clip.size.height += radius;
  ctx->beginPath();
  ctx->addPath(*UIBezierPath::bezierPathWithRoundedRectCornerRadius(clip, radius));
  ctx->clip();
  image.drawAtPoint(origin);
  return ctx.image();
}

void drawInRectColor(const UIImage& image, const CGRect& rect, const std::shared_ptr<UIColor>& color) {
  auto ctx = UIGraphicsGetCurrentContext();
  if (!ctx) return;
  // Keeps the flip, the mask and the blend mode from reaching the caller's later drawing.
  ctx->saveGState();
  ctx->translateCTM(0, rect.size.height);
  ctx->scaleCTM(1, -1);
  ctx->drawImage(rect, image.CGImage());
  // The image goes down before the mask and the multiply mode are set; the colour then multiplies
  // with it only where the mask lets it through.
  ctx->clipToMask(rect, image.CGImage());
  ctx->setFillColorWithColor(color);
  ctx->setBlendMode(kCGBlendModeMultiply);
  ctx->fillRect(rect);
  ctx->restoreGState();
}

std::shared_ptr<UIImage> transformToSize(const UIImage& image, CGSize size) {
  ImageContext ctx(size, false, 1);
  if (!ctx) return nullptr;
  image.drawInRect(CGRect{CGPointZero, size});
  return ctx.image();
}

std::shared_ptr<UIImage> scaleImage(const UIImage& image, CGFloat factor) {
  auto cg = image.CGImage();
  if (!cg) return nullptr;
  // Counted from stored pixels, not points: 200 pixels by 0.5 make 100, which at scale 1 is also
  // the result's pixel width.
  const CGSize size{static_cast<CGFloat>(cg->width()) * factor, static_cast<CGFloat>(cg->height()) * factor};
  ImageContext ctx(size, false, 1);
  if (!ctx) return nullptr;
  image.drawInRect(CGRect{CGPointZero, size});
  return ctx.image();
}

namespace {
// The scale sets the pixels per point: a view 100 points wide at 0.5 gives 50 pixels. An opaque
// view gets an opaque context.
std::shared_ptr<UIImage> snapshot(const UIView& view, CGFloat scale) {
  ImageContext ctx(view.bounds().size, view.isOpaque(), scale);
  if (!ctx) return nullptr;
  view.layer()->renderInContext(*ctx.context());
  return ctx.image();
}
}  // namespace

std::shared_ptr<UIImage> imageWithView(const UIView& view) { return snapshot(view, UIScreen::mainScreen()->scale()); }

// ---- blurs

std::shared_ptr<UIImage> blurImageWithViewScaleBlurLevel(const UIView& view, CGFloat scale, CGFloat blurLevel) {
  if (UIDeviceX::iosVersion() < 5) return nullptr;
  auto shot = snapshot(view, scale);
  if (!shot || !shot->CGImage()) return shot;
  const CGImageRef& pixels = shot->CGImage();
  // A level outside 0 to 1 counts as 0.5. NaN would pass both comparisons and reach the cast,
  // hence the finite test.
  const int n = !std::isfinite(blurLevel) || blurLevel > 1 || blurLevel < 0 ? 50 : static_cast<int>(blurLevel * 100);
  // Below n = 3 there is no odd kernel side above 1: the snapshot stays as it is.
  if (n < 3) return UIImage::imageWithCGImage(pixels);
  // The kernel side must be odd: 50 gives 49, and 25 gives 23.
  const auto side = static_cast<std::uint32_t>(n % 2 == 0 ? n - 1 : n - 2);
  std::vector<std::uint8_t> in = pixels->premultipliedBytes(), out(in.size());
  vImage_Buffer src{in.data(), pixels->height(), pixels->width(), pixels->bytesPerRow()};
  vImage_Buffer dst{out.data(), pixels->height(), pixels->width(), pixels->bytesPerRow()};
  if (vImageTentConvolve_ARGB8888(&src, &dst, side, side, kvImageEdgeExtend) != kvImageNoError)
    return UIImage::imageWithCGImage(pixels);
  return UIImage::imageWithCGImage(
      CGImage::createPremultiplied(pixels->width(), pixels->height(), std::move(out), pixels->isOpaque()));
}

namespace {
// The pixels that drawing `image` upright into a clear image context of its size at `scale`
// makes, when they are its own one for one (its pixels exactly the context's, and a clear
// context takes what is drawn over it as it comes): a copy of them, without the context; none
// otherwise.
std::optional<PixelBuffer> pixelsOneForOne(const UIImage& image, CGSize size, CGFloat scale) {
  // The caller has already checked that the image has pixels. An image of 100 points and 200
  // pixels matches at scale 2; at scale 3 it would need 300, so none is returned.
  const CGImage& pixels = *image.CGImage();
  const auto w = static_cast<double>(pixels.width()), h = static_cast<double>(pixels.height());
  if (size.width * scale != w || size.height * scale != h || size.width > kUIGraphicsMaxContextSide ||
      size.height > kUIGraphicsMaxContextSide || pixels.width() > CGContext::kMaxSide ||
      pixels.height() > CGContext::kMaxSide)
    return std::nullopt;
  PixelBuffer words = CGImage::takePixelBuffer(pixels.width() * pixels.height());
  std::copy_n(pixels.enginePixels(), words.size(), words.begin());
  return words;
}
}  // namespace

// Computes the effect on its own, then builds the result in an output context in a fixed order:
// image, blurred picture (within the mask when there is one), tint. The image's pixels are worked
// on directly when they match the screen scale, and are drawn into a context first when they
// don't.
std::shared_ptr<UIImage> blurImageWithRadiusTintColorSaturationDeltaFactorMaskImage(
    const UIImage& image, CGFloat blurRadius, const std::shared_ptr<UIColor>& tintColor, CGFloat saturationDeltaFactor,
    const std::shared_ptr<UIImage>& maskImage) {
  const CGSize size = image.size();
  if (size.width < 1 || size.height < 1 || !image.CGImage()) return nullptr;
  if (maskImage && !maskImage->CGImage()) return nullptr;
  constexpr double kEpsilon = 1.1920928955078125e-7;
  const CGRect imageRect{CGPointZero, size};
  const CGFloat screenScale = UIScreen::mainScreen()->scale();
  const bool hasBlur = blurRadius > kEpsilon;
  const bool hasSaturationChange = std::abs(saturationDeltaFactor - 1) > kEpsilon;
  // The effect, from the image drawn into a clear picture of its size: the blur's three box passes
  // and the saturation matrix from one buffer to the other; true when it ends in `in`.
  auto applyEffect = [&](const vImage_Buffer& in, const vImage_Buffer& out) {
    if (hasBlur) {
      // Three box passes of this side come close to a Gaussian. The radius is in points: 10 at
      // screen scale 2 is 20 pixels, 20 * 3 * 2.5066 / 4 + 0.5 = 38.1, floored to 38 and raised to
      // 39, as the kernel needs a centre pixel.
      const double radius = blurRadius * screenScale;
      auto side = static_cast<std::uint32_t>(std::floor(radius * 3.0 * std::sqrt(2 * M_PI) / 4 + 0.5));
      if (side % 2 != 1) side += 1;
      // Each pass reads what the last one wrote, so after three the result lies in `out`, and `in`
      // is free for the matrix to write to.
      vImageBoxConvolve_ARGB8888(&in, &out, side, side, kvImageEdgeExtend);
      vImageBoxConvolve_ARGB8888(&out, &in, side, side, kvImageEdgeExtend);
      vImageBoxConvolve_ARGB8888(&in, &out, side, side, kvImageEdgeExtend);
    }
    if (!hasSaturationChange) return false;
    // A factor of 0 leaves the grey of the luma weights, 1 keeps the colours, and more than 1
    // strengthens them.
    const double s = saturationDeltaFactor;
    // For blue, green, red, alpha (the ITU-R BT.709 luma weights 0.0722, 0.7152, 0.2126 per
    // row), the order the contexts keep their pixels in.
    const double matrix[16] = {
        0.0722 + 0.9278 * s, 0.0722 - 0.0722 * s, 0.0722 - 0.0722 * s, 0,
        0.7152 - 0.7152 * s, 0.7152 + 0.2848 * s, 0.7152 - 0.7152 * s, 0,
        0.2126 - 0.2126 * s, 0.2126 - 0.2126 * s, 0.2126 + 0.7873 * s, 0,
        0,                   0,                   0,                   1,
    };
    constexpr std::int32_t kDivisor = 256;
    std::int16_t fixed[16];
    // Fixed point over 256: at a factor of 1.8 the first entry is 1.74224, times 256 is 446.01,
    // stored as 446.
    for (int i = 0; i < 16; ++i) fixed[i] = static_cast<std::int16_t>(std::lround(matrix[i] * kDivisor));
    if (hasBlur) {
      vImageMatrixMultiply_ARGB8888(&out, &in, fixed, kDivisor, kvImageNoFlags);
      return true;
    }
    vImageMatrixMultiply_ARGB8888(&in, &out, fixed, kDivisor, kvImageNoFlags);
    return false;
  };
  std::shared_ptr<UIImage> effectImage;
  // Whether the image's pixels are the effect's one for one: the effect drawn over them then
  // covers each with its own.
  bool oneForOne = false;
  if (hasBlur || hasSaturationChange) {
    if (auto words = pixelsOneForOne(image, size, screenScale)) {
      // Worked on in two buffers of the contexts' pixel form, the one it ends in made the effect.
      oneForOne = true;
      const std::size_t w = image.CGImage()->width(), h = image.CGImage()->height();
      PixelBuffer other = CGImage::takePixelBuffer(words->size());
      const bool inFirst = applyEffect({words->data(), h, w, w * 4}, {other.data(), h, w, w * 4});
      PixelBuffer& effect = inFirst ? *words : other;
      effectImage = UIImage::imageWithCGImageScaleOrientation(
          std::make_shared<const CGImage>(w, h, std::move(effect), false), screenScale, UIImageOrientationUp);
      // Only the other buffer is given back: the effect's words have moved into the image.
      CGImage::givePixelBuffer(std::move(inFirst ? other : *words));
    } else {
      ImageContext input(size, false, screenScale);
      if (!input) return nullptr;
      flip(*input.context(), size.height);
      input->drawImage(imageRect, image.CGImage());
      ImageContext output(size, false, screenScale);
      if (!output) return nullptr;
      const bool inFirst = applyEffect(bufferOf(*input.context()), bufferOf(*output.context()));
      CGContext& result = inFirst ? *input.context() : *output.context();
      // The image is made from the chosen context itself, because the topmost one is `output`
      // while the result may lie in `input`.
      effectImage = UIImage::imageWithCGImageScaleOrientation(result.createImage(), screenScale, UIImageOrientationUp);
    }
  }
  // Begun after the effect's contexts are closed, so image() at the end reads this one.
  ImageContext output(size, false, screenScale);
  if (!output) return nullptr;
  flip(*output.context(), size.height);
  // An opaque image under its blur, unmasked and one for one, is covered whole: the blur is as
  // opaque (its pixels means of opaque ones, the matrix keeping alpha), and each pixel drawn over
  // comes out its own.
  const bool hidden = hasBlur && effectImage && oneForOne && !maskImage && image.CGImage()->isOpaque();
  if (!hidden) output->drawImage(imageRect, image.CGImage());
  if (hasBlur && effectImage) {
    output->saveGState();
    if (maskImage) output->clipToMask(imageRect, maskImage->CGImage());
    output->drawImage(imageRect, effectImage->CGImage());
    output->restoreGState();
  }
  // Comes last and after the mask is dropped, so it lies over the whole picture. A colour of alpha
  // 1 would hide everything beneath.
  if (tintColor) {
    output->saveGState();
    output->setFillColorWithColor(tintColor);
    output->fillRect(imageRect);
    output->restoreGState();
  }
  return output.image();
}

// Blurs in two passes, sideways over the image and then up and down over that result. This spreads
// a pixel over an area with 13 draws a pass, where one pass over the area would need a draw for
// each pair of offsets. A failed first pass gives null.
std::shared_ptr<UIImage> imageWithGaussianBlur9(const UIImage& image) {
  static constexpr float kWeights[7] = {0.8770270347595215f, 0.1945945919f, 0.1216216236f, 0.0540540554f,
                                        0.0340540558f,       0.0240540542f, 0.0162162166f};
  const CGSize size = image.size();
  auto pass = [&](const UIImage& source, bool across) -> std::shared_ptr<UIImage> {
    ImageContext ctx(size, false, image.scale());
    if (!ctx) return nullptr;
    // The weights act as draw alphas, blended one over another and not summed, so the order of the
    // draws counts.
    source.drawInRectBlendModeAlpha(CGRect{CGPointZero, size}, kCGBlendModeNormal, kWeights[0]);
    for (int i = 1; i < 7; ++i) {
      for (int sign : {1, -1}) {
        const CGFloat d = sign * i;
        source.drawInRectBlendModeAlpha(CGRectMake(across ? d : 0, across ? 0 : d, size.width, size.height),
                                        kCGBlendModeNormal, kWeights[i]);
      }
    }
    return ctx.image();
  };
  auto horizontal = pass(image, true);
  return horizontal ? pass(*horizontal, false) : nullptr;
}

// ---- files

bool writeToFile(const UIImage& image, const std::string& path) {
  auto png = UIImagePNGRepresentation(image);
  return png && platform::coding::writeFileAtomically(path, png->toString(), 0644);
}

bool writeToFileInDomain(const UIImage& image, const std::string& fileName) {
  return writeToFile(image, NSFileManagerX::pathInDocuments(fileName));
}

void writeCGImageRefToFilePath(const UIImage&, const CGImageRef& image, const std::string& path) {
  auto destination = CGImageDestination::createWithURL(path, kUTTypeJPEG, 1);
  if (!destination || !image) return;
  // Finalizing writes the file, so the image must be added before it.
  destination->addImage(image);
  destination->finalize();
}

// Picks a reduction factor from the file's size. The limits rise, and the first one above the size
// wins: exactly 2 MiB gives 2, 30 MiB gives 16, 90 MiB and more give 100. New rows must keep the
// order.
std::uint64_t getImageScaleX(const UIImage&, const std::string& path) {
  constexpr std::uint64_t MiB = 1048576;
  static constexpr struct {
    std::uint64_t below;
    std::uint64_t factor;
  } kTable[] = {{2 * MiB, 1},   {4 * MiB, 2},   {5 * MiB, 3},   {8 * MiB, 4},   {12 * MiB, 5},  {16 * MiB, 6},
                {20 * MiB, 7}, {25 * MiB, 8}, {30 * MiB, 10}, {50 * MiB, 16}, {90 * MiB, 30}};
  const std::uint64_t size = NSFileManagerX::fileSizeOfPath(*NSFileManager::defaultManager(), path);
  for (const auto& row : kTable)
    if (size < row.below) return row.factor;
  return 100;
}

// Takes the size from the properties of the source's first image; without a source or properties
// it is zero.
CGSize getCGImageSize(const UIImage&, const std::shared_ptr<CGImageSource>& source) {
  auto properties = source ? source->copyPropertiesAtIndex(0) : nullptr;
  if (!properties) return CGSizeZero;
  return CGSizeMake(platform::doubleValue(properties->objectForKey(kCGImagePropertyPixelWidth)),
                    platform::doubleValue(properties->objectForKey(kCGImagePropertyPixelHeight)));
}

std::uint64_t getMaxPixelsPath(const UIImage& receiver, const std::shared_ptr<CGImageSource>& source,
                               const std::string& path) {
  const CGSize s = getCGImageSize(receiver, source);
  // The longer side over the factor, cut to a whole number: 6000 by 4000 in a file of 6 MiB has
  // factor 4 and gives 1500.
  return static_cast<std::uint64_t>(std::max(s.width, s.height) / static_cast<double>(getImageScaleX(receiver, path)));
}

std::shared_ptr<UIImage> getThumbnailFromPathThumbnailSizeSavePath(const UIImage& receiver, const std::string& path,
                                                                   CGSize, const std::optional<std::string>& savePath) {
  // Files up to the limit are loaded whole and returned at once, with nothing written to savePath.
  if (NSFileManagerX::fileSizeOfPath(*NSFileManager::defaultManager(), path) <= kWholeFileLimit)
    return UIImage::imageWithContentsOfFile(path);
  auto source = CGImageSource::createWithURL(path);
  if (!source) return nullptr;
  CGImageSource::ThumbnailOptions options;
  // The thumbnail is made from the full picture even when the file embeds one, turned by its
  // stored orientation, with its longer side held to the pixel limit.
  options.createThumbnailFromImageAlways = true;
  options.createThumbnailWithTransform = true;
  options.thumbnailMaxPixelSize = static_cast<std::size_t>(getMaxPixelsPath(receiver, source, path));
  auto thumbnail = source->createThumbnailAtIndex(0, options);
  if (thumbnail && savePath) writeCGImageRefToFilePath(receiver, thumbnail, *savePath);
  return UIImage::imageWithCGImage(thumbnail);
}

}  // namespace UIImageX
