#pragma once
// Offscreen drawing: a bitmap context of premultiplied pixels with the platform's drawing state
// (current transform, clip, fill and stroke colours, line settings, alpha, blend mode, shadow),
// filled and stroked shapes, clipping to shapes and image masks, gradients, images, text, and
// transparency layers; and the image contexts of the interface framework
// (UIGraphicsBeginImageContext...), kept per thread. cairo does the rasterising.
//
// Coordinates: a bitmap context made with createBitmap has the platform's drawing space (origin
// at the bottom left, y up, one unit a pixel); an image context has the interface framework's
// (origin at the top left, y down, units of points times the context's scale). drawImage draws
// a pixel image the platform's way: its top row at the rectangle's largest y, so that in an image
// context it comes out upside down unless the space is flipped first (UIImage's drawing does that).
// Text is drawn upright in a space whose y points down (the interface framework's).
//
// Shapes are anti-aliased; images are filtered (bilinear when enlarged, averaged when reduced),
// their edge pixels held. Bad input draws nothing: a path with a point that is not a number or
// lies more than kMaxDeviceCoordinate pixels away, a transform that cannot be inverted, a
// missing image or font.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/ui/CGImage.h"
#include "platform/ui/UIBezierPath.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIGeometry.h"

class UIImage;
class UIFont;
struct _cairo;
struct _cairo_font_options;
struct _cairo_pattern;
struct _cairo_surface;

namespace platform::ui {
// Owners of cairo's objects: each frees what it holds with cairo's own destroy function.
struct CairoDestroy {
  void operator()(_cairo* c) const;
  void operator()(_cairo_font_options* o) const;
  void operator()(_cairo_pattern* p) const;
  void operator()(_cairo_surface* s) const;
};
template <typename T>
using CairoOwned = std::unique_ptr<T, CairoDestroy>;
}  // namespace platform::ui

enum CGBlendMode : std::int32_t {
  kCGBlendModeNormal = 0,
  kCGBlendModeMultiply = 1,
  kCGBlendModeClear = 16,
  kCGBlendModeCopy = 17,
};

enum CGLineCap : std::int32_t { kCGLineCapButt = 0, kCGLineCapRound = 1, kCGLineCapSquare = 2 };
enum CGLineJoin : std::int32_t { kCGLineJoinMiter = 0, kCGLineJoinRound = 1, kCGLineJoinBevel = 2 };

// Whether a gradient's end colours go on before its start and after its end.
using CGGradientDrawingOptions = std::uint32_t;
inline constexpr CGGradientDrawingOptions kCGGradientDrawsBeforeStartLocation = 1;
inline constexpr CGGradientDrawingOptions kCGGradientDrawsAfterEndLocation = 2;

// A gradient's colours at their locations (0 to 1, rising); colours with straight components.
struct CGGradient {
  struct Stop {
    CGFloat location = 0;
    CGFloat r = 0, g = 0, b = 0, a = 0;
  };
  std::vector<Stop> stops;
  // The colours spread over `locations` (empty: evenly from 0 to 1); colours that cannot be read
  // are left out. Locations that are not numbers are left out with their colours.
  static CGGradient make(const std::vector<std::shared_ptr<UIColor>>& colors, const std::vector<CGFloat>& locations);
};

class CGContext {
 public:
  // Paths farther than this from the pixels (in pixels) draw nothing.
  static constexpr CGFloat kMaxDeviceCoordinate = 4'000'000;
  // The engine's largest side of a pixel bitmap.
  static constexpr std::size_t kMaxSide = 32767;

  // Null when the size is not allowed for a pixel image or a side is above kMaxSide (a zero
  // size gives a context without pixels, on which drawing does nothing).
  static std::shared_ptr<CGContext> createBitmap(std::size_t width, std::size_t height, bool opaque = false);

  std::size_t width() const { return width_; }
  std::size_t height() const { return height_; }
  std::size_t bytesPerRow() const { return width_ * 4; }
  bool isOpaque() const { return opaque_; }
  // The pixels, rows from the top, four bytes a pixel in the order blue, green, red, alpha
  // (premultiplied), as the handset's contexts keep them; an opaque context's alpha bytes are
  // not kept up to date. Both forms flush what was drawn first; the writable one also tells the
  // engine that the pixels are about to change under it.
  std::uint8_t* data();
  const std::uint8_t* data() const;
  void flush() const;

  // ---- drawing state
  void saveGState();
  void restoreGState();
  void translateCTM(CGFloat tx, CGFloat ty);
  void scaleCTM(CGFloat sx, CGFloat sy);
  void concatCTM(const CGAffineTransform& t);
  // User space to device pixels (x right, y down from the top left pixel's corner).
  CGAffineTransform getCTM() const { return state().ctm; }
  // A null colour leaves the colour as it is (opaque black at first).
  void setFillColorWithColor(const std::shared_ptr<UIColor>& color);
  void setFillColor(CGFloat r, CGFloat g, CGFloat b, CGFloat a);
  void setStrokeColorWithColor(const std::shared_ptr<UIColor>& color);
  void setStrokeColor(CGFloat r, CGFloat g, CGFloat b, CGFloat a);
  void setAlpha(CGFloat alpha);
  CGFloat alpha() const { return state().alpha; }
  void setBlendMode(CGBlendMode mode);
  // Line width in user space (negative or not a number: 0, which strokes nothing).
  void setLineWidth(CGFloat width);
  void setLineCap(CGLineCap cap);
  void setLineJoin(CGLineJoin join);
  // Everything drawn afterwards casts a shadow of the colour, `offset` away (user space, y as
  // the space has it) and blurred over `blur` units; a null colour or zero alpha: no shadow.
  void setShadowWithColor(CGSize offset, CGFloat blur, const std::shared_ptr<UIColor>& color);

  // ---- shapes (the current path is kept in device space)
  void beginPath();
  void moveToPoint(CGPoint p);
  void addLineToPoint(CGPoint p);
  void closePath();
  void addRect(const CGRect& rect);
  void addEllipseInRect(const CGRect& rect);
  void addPath(const UIBezierPath& path);
  void fillPath();
  void eoFillPath();
  void strokePath();
  // Intersects the clip with the current path, then empties the path.
  void clip();
  void fillRect(const CGRect& rect);
  void strokeRect(const CGRect& rect);
  void clipToRect(const CGRect& rect);
  // Intersects the clip with the mask image drawn into the rectangle as drawImage would: its
  // alpha for an image with alpha, its brightness for an opaque one.
  void clipToMask(const CGRect& rect, const CGImageRef& mask);
  // Intersects the clip with the alpha of what `draw` draws (into a transparent picture of its
  // own, in the current state's space).
  void clipToDrawnMask(const std::function<void(CGContext&)>& draw);
  // The clip's bounding box in user space (empty when nothing can be drawn).
  CGRect getClipBoundingBox() const;

  // ---- gradients (within the clip)
  void drawLinearGradient(const CGGradient& gradient, CGPoint start, CGPoint end, CGGradientDrawingOptions options);
  // Circles from (startCenter, startRadius) to (endCenter, endRadius).
  void drawRadialGradient(const CGGradient& gradient, CGPoint startCenter, CGFloat startRadius, CGPoint endCenter,
                          CGFloat endRadius, CGGradientDrawingOptions options);

  // ---- images
  void drawImage(const CGRect& rect, const CGImageRef& image);
  // Draws the pixels with an explicit map from pixel space (x right, y down, one unit a pixel)
  // to user space.
  void drawImageWithTransform(const CGImage& image, const CGAffineTransform& pixelToUser);

  // ---- text
  // Draws each character's glyph of the font at its baseline point (user space), in the fill
  // colour. Nothing without a font face.
  void showCharactersAtPositions(const UIFont& font, std::u32string_view characters, const CGPoint* positions);

  // ---- transparency layers
  // What is drawn between begin and end is composed on its own, then put down as one picture
  // with the alpha, blend mode, shadow and clips of the state at begin. Layers nest.
  void beginTransparencyLayer();
  void endTransparencyLayer();

  // The pixels as an image; null for a context without pixels.
  CGImageRef createImage() const;

  CGContext(std::size_t width, std::size_t height, bool opaque, CGAffineTransform baseCTM);
  ~CGContext();
  CGContext(const CGContext&) = delete;
  CGContext& operator=(const CGContext&) = delete;

 private:
  struct Mask;
  struct State {
    CGAffineTransform ctm;
    CGFloat fill[4] = {0, 0, 0, 1};    // straight
    CGFloat stroke[4] = {0, 0, 0, 1};  // straight
    CGFloat alpha = 1;
    CGBlendMode blend = kCGBlendModeNormal;
    CGFloat lineWidth = 1;
    CGLineCap cap = kCGLineCapButt;
    CGLineJoin join = kCGLineJoinMiter;
    bool shadow = false;
    CGSize shadowOffset;
    CGFloat shadowBlur = 0;
    CGFloat shadowColor[4] = {0, 0, 0, 0};
    std::shared_ptr<const Mask> mask;  // an image mask's coverage in device pixels; null: none
    bool clippedAway = false;          // the clip is empty
  };
  State& state() { return states_.back(); }
  const State& state() const { return states_.back(); }
  bool canDraw() const;
  bool setUserMatrix() const;
  void addDevicePoint(CGPoint user, bool move);
  void addUserArc(const UIBezierPath::Element& arc, CGPoint* last, bool* haveCurrent);
  void addUserCurve(CGPoint c1, CGPoint c2, CGPoint end);
  void dropPath();
  // Intersects the state's mask with the coverage (8-bit, placed at x, y in device pixels).
  void intersectMask(_cairo_surface* coverage, int x, int y, int w, int h);
  // Runs `draw` (which paints with the state's blend mode onto the cairo context) with the
  // state's shadow and image mask applied.
  template <typename Draw>
  void paint(Draw draw);
  // Puts down the state's shadow of `content` (the group paint drew on its own, in device space).
  void paintShadow(_cairo_pattern* content);
  void fillCurrentPath(bool evenOdd);
  void drawGradient(_cairo_pattern* pattern, CGGradientDrawingOptions options);

  std::size_t width_, height_;
  bool opaque_;
  PixelBuffer pixels_;
  platform::ui::CairoOwned<_cairo_surface> surface_;  // over pixels_
  platform::ui::CairoOwned<_cairo> base_;             // draws onto surface_
  _cairo* cr_ = nullptr;                              // what draws now: base_, or the innermost layer's
  std::vector<State> states_;
  // An open transparency layer (or a mask being drawn): its drawing is recorded, then put down
  // (or turned into coverage) at its end, as far as it reaches and the clip lets it.
  struct Layer {
    std::size_t depth;  // states_.size() when it began
    platform::ui::CairoOwned<_cairo_surface> recording;
    platform::ui::CairoOwned<_cairo> context;  // draws onto the recording
  };
  void beginRecording();
  // Ends the innermost recording: what draws is the one beneath it again; the recording goes to
  // the caller.
  platform::ui::CairoOwned<_cairo_surface> endRecording();
  std::vector<Layer> layers_;
  bool pathBad_ = false;                  // the current path has a point that cannot be drawn
  bool pathHasCurrent_ = false;
  CGPoint pathStartUser_;
  CGPoint pathCurrentUser_;
};

using CGContextRef = std::shared_ptr<CGContext>;

// ---- image contexts of the interface framework (per thread)

// No side of an image context is longer than this (points); the rest is cut off.
inline constexpr CGFloat kUIGraphicsMaxContextSide = 16384;

// A context of `size` points at `scale` pixels a point (0 or less: the main screen's scale),
// transparent unless opaque, becomes the current context. Sides longer than
// kUIGraphicsMaxContextSide points are cut to it; a size still too large for a pixel image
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
