#pragma once
// Offscreen drawing: a bitmap context of premultiplied RGBA pixels with the platform's drawing
// state (current transform, clip, fill colour, alpha, blend mode), filled shapes, clipping to
// shapes and image masks, and image drawing; and the image contexts of the interface framework
// (UIGraphicsBeginImageContext...), kept per thread.
//
// Coordinates: a bitmap context made with createBitmap has the platform's drawing space (origin
// at the bottom left, y up, one unit a pixel); an image context has the interface framework's
// (origin at the top left, y down, units of points times the context's scale). drawImage draws
// a pixel image the platform's way: its top row at the rectangle's largest y, so that in an image
// context it comes out upside down unless the space is flipped first (UIImage's drawing does that).
//
// Shapes are covered with 4 × 4 samples a pixel; images are sampled bilinearly at pixel centres.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ui/CGImage.h"
#include "platform/ui/UIBezierPath.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIGeometry.h"

class UIImage;

enum CGBlendMode : std::int32_t {
  kCGBlendModeNormal = 0,
  kCGBlendModeMultiply = 1,
  kCGBlendModeClear = 16,
  kCGBlendModeCopy = 17,
};

class CGContext {
 public:
  // Null when the size is not allowed for a pixel image (a zero size gives a context without
  // pixels, on which drawing does nothing).
  static std::shared_ptr<CGContext> createBitmap(std::size_t width, std::size_t height, bool opaque = false);

  std::size_t width() const { return width_; }
  std::size_t height() const { return height_; }
  std::size_t bytesPerRow() const { return width_ * 4; }
  bool isOpaque() const { return opaque_; }
  std::uint8_t* data() { return pixels_.data(); }
  const std::uint8_t* data() const { return pixels_.data(); }

  // ---- drawing state
  void saveGState();
  void restoreGState();
  void translateCTM(CGFloat tx, CGFloat ty);
  void scaleCTM(CGFloat sx, CGFloat sy);
  void rotateCTM(CGFloat angle);
  void concatCTM(const CGAffineTransform& t);
  // User space to device pixels (x right, y down from the top left pixel's corner).
  CGAffineTransform getCTM() const { return state().ctm; }
  // A null colour leaves the fill colour as it is (opaque black at first).
  void setFillColorWithColor(const std::shared_ptr<UIColor>& color);
  void setFillColor(CGFloat r, CGFloat g, CGFloat b, CGFloat a);
  void setAlpha(CGFloat alpha);
  CGFloat alpha() const { return state().alpha; }
  void setBlendMode(CGBlendMode mode);

  // ---- shapes (the current path is in user space)
  void beginPath();
  void addRect(const CGRect& rect);
  void addPath(const UIBezierPath& path);
  void fillPath();
  void eoFillPath();
  // Intersects the clip with the current path, then empties the path.
  void clip();
  void eoClip();
  void fillRect(const CGRect& rect);
  void clearRect(const CGRect& rect);
  void clipToRect(const CGRect& rect);
  // Intersects the clip with the mask image drawn into the rectangle as drawImage would: its
  // alpha for an image with alpha, its brightness for an opaque one.
  void clipToMask(const CGRect& rect, const CGImageRef& mask);

  // ---- images
  void drawImage(const CGRect& rect, const CGImageRef& image);
  // Draws the pixels with an explicit map from pixel space (x right, y down, one unit a pixel)
  // to user space.
  void drawImageWithTransform(const CGImage& image, const CGAffineTransform& pixelToUser);

  // The pixels as an image; null for a context without pixels.
  CGImageRef createImage() const;

  CGContext(std::size_t width, std::size_t height, bool opaque, CGAffineTransform baseCTM);

 private:
  struct State {
    CGAffineTransform ctm;
    float fill[4] = {0, 0, 0, 1};  // premultiplied
    CGFloat alpha = 1;
    CGBlendMode blend = kCGBlendModeNormal;
    std::shared_ptr<const std::vector<float>> clip;  // coverage per pixel; null: everything
  };
  struct Edge {
    double x0, y0, x1, y1;
    int dir;
  };
  State& state() { return states_.back(); }
  const State& state() const { return states_.back(); }
  // The coverage of the current path (device space), or empty when it covers nothing.
  std::vector<float> pathCoverage(bool evenOdd, std::size_t* minRow, std::size_t* maxRow) const;
  void fillCurrentPath(bool evenOdd);
  void clipCurrentPath(bool evenOdd);
  void blendPixel(std::size_t index, const float src[4], float coverage);

  std::size_t width_, height_;
  bool opaque_;
  std::vector<std::uint8_t> pixels_;
  std::vector<State> states_;
  std::vector<std::vector<CGPoint>> subpaths_;  // device space, each closed when filled
};

using CGContextRef = std::shared_ptr<CGContext>;

// ---- image contexts of the interface framework (per thread)

// A context of `size` points at `scale` pixels a point (0 or less: the main screen's scale),
// transparent unless opaque, becomes the current context. A size too large for a pixel image
// leaves no current context (and no image), until the matching end.
void UIGraphicsBeginImageContextWithOptions(CGSize size, bool opaque, CGFloat scale);
void UIGraphicsBeginImageContext(CGSize size);  // not opaque, scale 1
// The current context, or null.
CGContextRef UIGraphicsGetCurrentContext();
// The current image context's pixels as an image of its size and scale (an empty image for a
// zero size); null without an image context.
std::shared_ptr<UIImage> UIGraphicsGetImageFromCurrentImageContext();
void UIGraphicsEndImageContext();
// Makes a context the current one for a while (UIImage and path drawing go to it).
void UIGraphicsPushContext(const CGContextRef& context);
void UIGraphicsPopContext();
