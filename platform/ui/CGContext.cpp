/*
 * Draws through cairo into a bitmap of 32-bit words. The transform, colours, alpha, blend mode,
 * shadow and mask live in a stack of State values and reach cairo only when something is painted,
 * while the clip lives in cairo and is saved and restored in step with that stack. Path points are
 * mapped to device space as they are added, so cairo's own matrix is set to the CTM just for
 * strokes, gradients and text. Painting goes through paint(), which adds shadow and mask;
 * transparency layers and drawn masks point cr_ at a recording until they end. A per-thread stack
 * of current contexts serves the UIGraphics functions.
 */
#include "platform/ui/CGContext.h"

#include <cairo.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/ui/Accelerate.h"
#include "platform/ui/FontFace.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIScreen.h"

// Cairo keeps a pixel as one native word with alpha in the top byte, and data() hands the same
// words out as bytes. Little-endian order makes the word 0xFF112233 the bytes 33 22 11 FF, that is
// blue, green, red, alpha.
static_assert(std::endian::native == std::endian::little,
              "the contexts' bytes are the engine's 32-bit words in little-endian order");

namespace platform::ui {
// One deleter overloaded by handle type, so an owning pointer picks the matching destroy call.
// Cairo counts references: destroying drops just the owner's, and a surface that a pattern or
// context still uses lives on.
void CairoDestroy::operator()(cairo_t* c) const { cairo_destroy(c); }
void CairoDestroy::operator()(cairo_font_options_t* o) const { cairo_font_options_destroy(o); }
void CairoDestroy::operator()(cairo_pattern_t* p) const { cairo_pattern_destroy(p); }
void CairoDestroy::operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
}  // namespace platform::ui

using platform::ui::CairoOwned;

namespace {

bool finite(const CGAffineTransform& t) {
  return std::isfinite(t.a) && std::isfinite(t.b) && std::isfinite(t.c) && std::isfinite(t.d) && std::isfinite(t.tx) &&
         std::isfinite(t.ty);
}

// Cairo puts a context into a lasting error state when it is given a matrix without an inverse, so
// matrices are tested here before they reach it. A scale of 1e-7 both ways has the determinant
// 1e-14 and is refused; so is anything with a NaN or an infinity.
bool invertible(const CGAffineTransform& t) {
  const double det = t.a * t.d - t.b * t.c;
  return finite(t) && std::isfinite(det) && std::fabs(det) > 1e-12;
}

cairo_matrix_t toCairo(const CGAffineTransform& t) {
  cairo_matrix_t m;
  cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
  return m;
}

CGPoint apply(const CGAffineTransform& t, CGPoint p) { return CGPointApplyAffineTransform(p, t); }

// An infinity becomes 0 like a NaN, not 1; clamping alone would let a NaN through to the colours.
CGFloat unit(CGFloat v) { return std::isfinite(v) ? std::clamp<CGFloat>(v, 0, 1) : 0; }

// Components come out unpremultiplied and within 0 to 1. A colour that cannot be given as red,
// green, blue and alpha becomes clear black, so it paints nothing under the normal blend.
void readColor(const UIColor& color, CGFloat out[4]) {
  double r = 0, g = 0, b = 0, a = 0;
  if (!color.getRedGreenBlueAlpha(&r, &g, &b, &a)) r = g = b = a = 0;
  out[0] = unit(r), out[1] = unit(g), out[2] = unit(b), out[3] = unit(a);
}

// Blend modes without a case of their own are drawn as normal.
cairo_operator_t operatorFor(CGBlendMode mode) {
  switch (mode) {
    case kCGBlendModeMultiply: return CAIRO_OPERATOR_MULTIPLY;
    case kCGBlendModeClear: return CAIRO_OPERATOR_CLEAR;
    case kCGBlendModeCopy: return CAIRO_OPERATOR_SOURCE;
    case kCGBlendModeNormal:
    default: return CAIRO_OPERATOR_OVER;
  }
}

// A new context's pixels, every word `word`: a first block word by word, then copies of it (the
// block stays in the nearest cache, so the copies run as fast as the memory takes stores).
void clearPixels(std::uint32_t* words, std::size_t count, std::uint32_t word) {
  if (word == 0) {
    std::memset(words, 0, count * sizeof word);
    return;
  }
  constexpr std::size_t kBlock = 1024;
  // The smaller of the two keeps a short buffer from being overrun. With 2500 words, 1024 are
  // filled singly, then 1024 are copied to word 1024 and the last 452 to word 2048.
  const std::size_t first = std::min(count, kBlock);
  std::fill_n(words, first, word);
  for (std::size_t at = first; at < count; at += kBlock)
    std::memcpy(words + at, words, std::min(kBlock, count - at) * sizeof word);
}

// A surface over pixels that are not its own: finished before it goes, so that nothing of the
// engine's points at them afterwards.
struct FinishAndDestroy {
  void operator()(cairo_surface_t* s) const {
    cairo_surface_finish(s);
    cairo_surface_destroy(s);
  }
};
using BorrowingSurface = std::unique_ptr<cairo_surface_t, FinishAndDestroy>;

// A pixel image as a source surface over its engine words (valid while the image lives): the
// whole image, or the part `part` of it.
BorrowingSurface sourceSurface(const CGImage& image, const CGImage::PixelRect* part = nullptr) {
  if (image.width() > CGContext::kMaxSide || image.height() > CGContext::kMaxSide) return nullptr;
  const CGImage::PixelRect whole{0, 0, image.width(), image.height()};
  const CGImage::PixelRect& r = part ? *part : whole;
  // The part is not copied: the surface starts at its first word and steps by the whole image's
  // row. In an image 100 pixels wide, a part at (10, 5) starts at word 510 with a stride of 400
  // bytes. The const_cast is for cairo's signature; the surface serves as a source to read from.
  const std::uint32_t* first = image.enginePixels() + r.y * image.width() + r.x;
  auto* data = reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(first));
  BorrowingSurface s(cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, static_cast<int>(r.width),
                                                         static_cast<int>(r.height),
                                                         static_cast<int>(image.width() * 4)));
  if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  return s;
}

}  // namespace

// An image mask's coverage: an 8-bit surface placed at (x, y) in device pixels; outside it
// nothing is let through.
struct CGContext::Mask {
  // Saved states share one mask through a shared pointer, so a mask in force must not be changed
  // in place; intersectMask builds a new one, and restoreGState brings the old one back.
  CairoOwned<cairo_surface_t> surface;
  int x = 0, y = 0, w = 0, h = 0;
};

// ---- gradients

CGGradient CGGradient::make(const std::vector<std::shared_ptr<UIColor>>& colors, const std::vector<CGFloat>& locations) {
  CGGradient g;
  const std::size_t n = colors.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (!colors[i]) continue;
    // Without locations the colours are spread evenly: three stand at 0, 0.5 and 1, and a single
    // one at 0. A colour past the end of a shorter list of locations stands at 1. Skipped null
    // colours still count in the spacing, so the others stay where they would be.
    CGFloat at = locations.empty() ? (n > 1 ? static_cast<CGFloat>(i) / static_cast<CGFloat>(n - 1) : 0)
                                   : (i < locations.size() ? locations[i] : 1);
    if (!std::isfinite(at)) continue;
    Stop s;
    s.location = std::clamp<CGFloat>(at, 0, 1);
    CGFloat c[4];
    readColor(*colors[i], c);
    s.r = c[0], s.g = c[1], s.b = c[2], s.a = c[3];
    g.stops.push_back(s);
  }
  return g;
}

// ---- context

std::shared_ptr<CGContext> CGContext::createBitmap(std::size_t width, std::size_t height, bool opaque) {
  // Zero by zero passes and gives a context without pixels, which takes calls and draws nothing.
  // In the matrix below, a height of 100 puts user y 0 at device row 100 and user y 100 at row 0.
  if ((width || height) && (!CGImage::sizeIsAllowed(width, height) || width > kMaxSide || height > kMaxSide))
    return nullptr;
  // The platform's drawing space: y up from the bottom edge.
  return std::make_shared<CGContext>(width, height, opaque,
                                     CGAffineTransformMake(1, 0, 0, -1, 0, static_cast<CGFloat>(height)));
}

CGContext::CGContext(std::size_t width, std::size_t height, bool opaque, CGAffineTransform baseCTM)
    : width_(width), height_(height), opaque_(opaque) {
  State s;
  s.ctm = baseCTM;
  // The first state goes in before any early return, because state() is read even in a context
  // that has no pixels.
  states_.push_back(s);
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) {
    // No surface is made, so there is no cairo context to draw with; the methods test cr_ or
    // canDraw() for this case.
    width_ = height_ = 0;
    return;
  }
  pixels_ = CGImage::takePixelBuffer(width * height);
  // Each word is written here, so nothing depends on what the buffer held when it was taken. The
  // surface below borrows these words; the buffer must not be resized or freed while the surface
  // is in use.
  clearPixels(pixels_.data(), pixels_.size(), opaque ? 0xFF000000u : 0u);
  surface_.reset(cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels_.data()),
                                                     opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32,
                                                     static_cast<int>(width), static_cast<int>(height),
                                                     static_cast<int>(width * 4)));
  base_.reset(cairo_create(surface_.get()));
  // On failure the cleared pixels stay, so createImage still returns a blank picture of the right
  // size while drawing does nothing.
  if (cairo_status(base_.get()) != CAIRO_STATUS_SUCCESS) {
    base_.reset();
    surface_.reset();
    return;
  }
  // cr_ does not own: it names the current target, which is base_ here and the innermost layer's
  // context while a recording is open.
  cr_ = base_.get();
  // Glyphs as the measurement has them: unhinted, metrics unrounded, grey anti-aliasing.
  const CairoOwned<cairo_font_options_t> options(cairo_font_options_create());
  cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_antialias(options.get(), CAIRO_ANTIALIAS_GRAY);
  cairo_set_font_options(cr_, options.get());
}

CGContext::~CGContext() {
  // Everything that draws onto the pixels goes before them.
  layers_.clear();
  cr_ = nullptr;
  base_.reset();
  // Finishing makes cairo let go of the pixel memory even if something else still holds a
  // reference to the surface. The words go back to CGImage's buffers just below and may then be
  // used for another picture.
  if (surface_) cairo_surface_finish(surface_.get());
  surface_.reset();
  CGImage::givePixelBuffer(std::move(pixels_));
}

// The caller may write through this pointer, so cairo is told both to complete its pending drawing
// and to drop what it has remembered about the pixels. The const overload only needs the first.
std::uint8_t* CGContext::data() {
  flush();
  if (surface_) cairo_surface_mark_dirty(surface_.get());
  return reinterpret_cast<std::uint8_t*>(pixels_.data());
}

const std::uint8_t* CGContext::data() const {
  flush();
  return reinterpret_cast<const std::uint8_t*>(pixels_.data());
}

void CGContext::flush() const {
  if (surface_) cairo_surface_flush(surface_.get());
}

// A cairo error lasts for the life of the cairo context, while clippedAway belongs to the state
// and ends with restoreGState.
bool CGContext::canDraw() const { return cr_ && cairo_status(cr_) == CAIRO_STATUS_SUCCESS && !state().clippedAway; }

// Puts the CTM in force in cairo for one operation; the caller sets the identity back afterwards.
// A path already built does not move, since cairo holds its points in device space.
bool CGContext::setUserMatrix() const {
  if (!invertible(state().ctm)) return false;
  const cairo_matrix_t m = toCairo(state().ctm);
  cairo_set_matrix(cr_, &m);
  return true;
}

// ---- state

void CGContext::saveGState() {
  // The two stacks must grow and shrink together: cairo's carries the clip, states_ the rest. The
  // path belongs to neither, so it survives a save and a restore.
  if (cr_) cairo_save(cr_);
  states_.push_back(state());
}

void CGContext::restoreGState() {
  // Never past the start of an open transparency layer.
  const std::size_t floor = layers_.empty() ? 1 : layers_.back().depth + 1;
  // The bottom state always stays. A layer opened with 3 states records depth 3 and pushes its own
  // as the fourth, so the floor is 4: restores too many inside the layer cannot pop its state or
  // reach the ones saved outside it.
  if (states_.size() <= floor) return;
  if (cr_) cairo_restore(cr_);
  states_.pop_back();
}

// These three act on the coordinates before the existing transform does. Under a scale of 2,
// translating by 10 sends x = 1 to (1 + 10) * 2 = 22. Points already in the path keep their place,
// as they were mapped when they were added.
void CGContext::translateCTM(CGFloat tx, CGFloat ty) { state().ctm = CGAffineTransformTranslate(state().ctm, tx, ty); }
void CGContext::scaleCTM(CGFloat sx, CGFloat sy) { state().ctm = CGAffineTransformScale(state().ctm, sx, sy); }
void CGContext::concatCTM(const CGAffineTransform& t) { state().ctm = CGAffineTransformConcat(t, state().ctm); }

// A null colour leaves the present one in force, here and for the stroke.
void CGContext::setFillColorWithColor(const std::shared_ptr<UIColor>& color) {
  if (color) readColor(*color, state().fill);
}

void CGContext::setFillColor(CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
  CGFloat* f = state().fill;
  f[0] = unit(r), f[1] = unit(g), f[2] = unit(b), f[3] = unit(a);
}

void CGContext::setStrokeColorWithColor(const std::shared_ptr<UIColor>& color) {
  if (color) readColor(*color, state().stroke);
}

void CGContext::setStrokeColor(CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
  CGFloat* f = state().stroke;
  f[0] = unit(r), f[1] = unit(g), f[2] = unit(b), f[3] = unit(a);
}

void CGContext::setAlpha(CGFloat alpha) { state().alpha = unit(alpha); }
void CGContext::setBlendMode(CGBlendMode mode) { state().blend = mode; }
// A width that is negative, infinite or NaN becomes 0, and strokePath draws nothing at 0.
void CGContext::setLineWidth(CGFloat width) { state().lineWidth = std::isfinite(width) && width > 0 ? width : 0; }
void CGContext::setLineCap(CGLineCap cap) { state().cap = cap; }
void CGContext::setLineJoin(CGLineJoin join) { state().join = join; }

// The shadow is switched off first, so a null or clear colour, or a number that is not finite,
// removes the one in force. The offset and blur are kept in user units and turned into device
// pixels by paintShadow, with the CTM in force at the time of painting.
void CGContext::setShadowWithColor(CGSize offset, CGFloat blur, const std::shared_ptr<UIColor>& color) {
  State& s = state();
  s.shadow = false;
  if (!color || !std::isfinite(offset.width) || !std::isfinite(offset.height) || !std::isfinite(blur)) return;
  readColor(*color, s.shadowColor);
  if (s.shadowColor[3] <= 0) return;
  s.shadow = true;
  s.shadowOffset = offset;
  // The limit bounds the blur's box size and the padding that paintShadow derives from it.
  s.shadowBlur = std::clamp<CGFloat>(blur, 0, 1000);
}

// ---- paths

void CGContext::dropPath() {
  // The cairo path and the two flags must change together; addDevicePoint relies on
  // pathHasCurrent_ to tell whether a line has a point to start from.
  if (cr_) cairo_new_path(cr_);
  pathBad_ = false;
  pathHasCurrent_ = false;
}

void CGContext::beginPath() { dropPath(); }

// Maps a point through the CTM and adds it to cairo's path, as a line from the current point or as
// the start of a subpath.
void CGContext::addDevicePoint(CGPoint user, bool move) {
  const CGPoint d = apply(state().ctm, user);
  if (!std::isfinite(d.x) || !std::isfinite(d.y) || std::fabs(d.x) > kMaxDeviceCoordinate ||
      std::fabs(d.y) > kMaxDeviceCoordinate) {
    // Cairo holds coordinates as fixed-point numbers of limited range, so a point too far out
    // would land somewhere else. One such point spoils the whole path: filling and stroking then
    // drop it rather than draw a wrong outline.
    pathBad_ = true;
    return;
  }
  if (!cr_) return;
  // A line with no current point has nowhere to come from and starts a subpath at its own end
  // point instead.
  if (move || !pathHasCurrent_) {
    cairo_move_to(cr_, d.x, d.y);
    pathStartUser_ = user;
  } else {
    cairo_line_to(cr_, d.x, d.y);
  }
  pathHasCurrent_ = true;
  pathCurrentUser_ = user;
}

void CGContext::moveToPoint(CGPoint p) { addDevicePoint(p, true); }
void CGContext::addLineToPoint(CGPoint p) { addDevicePoint(p, false); }

void CGContext::closePath() {
  if (cr_ && pathHasCurrent_) cairo_close_path(cr_);
  // After closing, the current point is the subpath's start, in cairo as well as here. It is kept
  // in user space, so a curve that needs it later maps it through the CTM of that time.
  pathCurrentUser_ = pathStartUser_;
}

void CGContext::addUserCurve(CGPoint c1, CGPoint c2, CGPoint end) {
  if (!pathHasCurrent_) addDevicePoint(pathCurrentUser_, true);
  const auto& t = state().ctm;
  const CGPoint d1 = apply(t, c1), d2 = apply(t, c2), d3 = apply(t, end);
  // The control points are held to the limits too, though the curve need not pass through them,
  // because cairo stores them in the same fixed-point form.
  for (CGPoint d : {d1, d2, d3}) {
    if (!std::isfinite(d.x) || !std::isfinite(d.y) || std::fabs(d.x) > kMaxDeviceCoordinate ||
        std::fabs(d.y) > kMaxDeviceCoordinate) {
      pathBad_ = true;
      return;
    }
  }
  if (cr_) cairo_curve_to(cr_, d1.x, d1.y, d2.x, d2.y, d3.x, d3.y);
  pathCurrentUser_ = end;
}

// Adds an arc as cubic curves in user space, so that a CTM that scales unevenly or skews turns it
// into the right ellipse. The caller's last point and current-point flag are updated for the
// element that follows.
void CGContext::addUserArc(const UIBezierPath::Element& e, CGPoint* last, bool* haveCurrent) {
  const double r = e.radius;
  const double sweep = UIBezierPath::arcSweep(e);
  const double dir = e.clockwise ? 1 : -1;
  if (!std::isfinite(r) || !std::isfinite(sweep) || !std::isfinite(e.startAngle) || !std::isfinite(e.center.x) ||
      !std::isfinite(e.center.y)) {
    pathBad_ = true;
    return;
  }
  auto at = [&](double angle) { return CGPoint{e.center.x + r * std::cos(angle), e.center.y + r * std::sin(angle)}; };
  const CGPoint start = at(e.startAngle);
  // Within a subpath this joins the current point to the arc's start by a straight line; otherwise
  // the arc starts a new subpath.
  addDevicePoint(start, !*haveCurrent);
  *haveCurrent = true;
  // Cubic pieces of at most a quarter turn each.
  const int pieces = std::max(1, static_cast<int>(std::ceil(sweep / (M_PI / 2) - 1e-9)));
  // A sweep of three quarters of a turn gives 3 pieces. The 1e-9 above keeps a quarter turn that
  // rounding has made slightly too long at one piece instead of two, and a zero sweep still gets
  // one.
  const double step = dir * sweep / pieces;
  // The usual distance of the control points along the tangents, as a share of the radius: about
  // 0.5523 for a quarter turn. An anticlockwise arc has a negative step and so a negative k, which
  // turns the tangents round without a separate case.
  const double k = 4.0 / 3.0 * std::tan(step / 4);
  double a0 = e.startAngle;
  for (int i = 0; i < pieces && !pathBad_; ++i) {
    const double a1 = a0 + step;
    const CGPoint p0 = at(a0), p1 = at(a1);
    const CGPoint c1{p0.x - k * r * std::sin(a0), p0.y + k * r * std::cos(a0)};
    const CGPoint c2{p1.x + k * r * std::sin(a1), p1.y - k * r * std::cos(a1)};
    addUserCurve(c1, c2, p1);
    a0 = a1;
  }
  *last = at(e.startAngle + dir * sweep);
}

void CGContext::addRect(const CGRect& rect) {
  // A rectangle with a negative width or height is turned into the same area with positive ones.
  const CGRect r = CGRectStandardize(rect);
  if (!std::isfinite(r.origin.x) || !std::isfinite(r.origin.y) || !std::isfinite(r.size.width) ||
      !std::isfinite(r.size.height)) {
    pathBad_ = true;
    return;
  }
  const auto& t = state().ctm;
  // An axis-aligned rectangle of any size is cut to the drawable area first, which keeps its
  // visible part exact.
  if (finite(t) && t.b == 0 && t.c == 0) {
    // Cutting corners that lie too far out keeps a huge rectangle, such as a background fill, from
    // being refused as a bad path.
    const CGFloat lim = kMaxDeviceCoordinate / 2;
    CGPoint a = apply(t, r.origin), b = apply(t, {CGRectGetMaxX(r), CGRectGetMaxY(r)});
    a = {std::clamp(a.x, -lim, lim), std::clamp(a.y, -lim, lim)};
    b = {std::clamp(b.x, -lim, lim), std::clamp(b.y, -lim, lim)};
    if (!cr_) return;
    cairo_move_to(cr_, a.x, a.y);
    cairo_line_to(cr_, b.x, a.y);
    cairo_line_to(cr_, b.x, b.y);
    cairo_line_to(cr_, a.x, b.y);
    cairo_close_path(cr_);
    pathHasCurrent_ = true;
    // The uncut origin is remembered, so whatever is added next continues from the point the
    // caller gave.
    pathStartUser_ = pathCurrentUser_ = r.origin;
    return;
  }
  // Under rotation or skew, cutting the corners one by one would tilt the edges. The points go in
  // as they are, and one out of range makes the path bad.
  addDevicePoint(r.origin, true);
  addDevicePoint({CGRectGetMaxX(r), r.origin.y}, false);
  addDevicePoint({CGRectGetMaxX(r), CGRectGetMaxY(r)}, false);
  addDevicePoint({r.origin.x, CGRectGetMaxY(r)}, false);
  closePath();
}

void CGContext::addEllipseInRect(const CGRect& rect) { addPath(*UIBezierPath::bezierPathWithOvalInRect(rect)); }

void CGContext::addPath(const UIBezierPath& path) {
  // Serves a path that opens with a curve, which has no start point of its own: it begins where
  // the context's path stands.
  CGPoint last = pathCurrentUser_;
  bool haveCurrent = false;  // within this path: a path starts its own subpath
  for (const auto& e : path.elements()) {
    if (pathBad_) return;
    switch (e.kind) {
      case UIBezierPath::Element::MoveTo:
        addDevicePoint(e.point, true);
        haveCurrent = true;
        last = e.point;
        break;
      case UIBezierPath::Element::LineTo:
        addDevicePoint(e.point, !haveCurrent);
        haveCurrent = true;
        last = e.point;
        break;
      case UIBezierPath::Element::ArcTo:
        addUserArc(e, &last, &haveCurrent);
        break;
      case UIBezierPath::Element::CurveTo:
        if (!haveCurrent) addDevicePoint(last, true);
        haveCurrent = true;
        addUserCurve(e.control1, e.control2, e.point);
        last = e.point;
        break;
      case UIBezierPath::Element::Close:
        if (haveCurrent) {
          closePath();
          // The close has moved the current point back to the subpath's start, so a curve coming
          // next begins there.
          last = pathStartUser_;
        }
        haveCurrent = false;
        break;
    }
  }
}

// ---- painting

template <typename Draw>
void CGContext::paint(Draw draw) {
  // The caller has checked canDraw() and set the source. Without mask or shadow the drawing goes
  // straight to the target with the blend mode.
  const State& s = state();
  if (!s.mask && !s.shadow) {
    cairo_set_operator(cr_, operatorFor(s.blend));
    draw();
    return;
  }
  // Drawn on its own first, then shadowed and masked as one.
  cairo_push_group(cr_);
  // Inside the group the pieces are simply laid over each other. The blend mode is applied once,
  // when the finished group meets what lies beneath.
  cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
  draw();
  const CairoOwned<cairo_pattern_t> content(cairo_pop_group(cr_));
  cairo_identity_matrix(cr_);
  // The shadow goes down first, so that the drawing covers it.
  if (s.shadow) paintShadow(content.get());
  cairo_set_operator(cr_, operatorFor(s.blend));
  cairo_set_source(cr_, content.get());
  if (s.mask) cairo_mask_surface(cr_, s.mask->surface.get(), s.mask->x, s.mask->y);
  else cairo_paint(cr_);
  cairo_set_source_rgba(cr_, 0, 0, 0, 0);
}

// Makes the shadow out of the drawing's alpha alone: the alpha is tinted with the shadow's colour,
// blurred by three box filters, moved by the offset and put down under the current mask. The
// drawing itself is left for paint() to put down.
void CGContext::paintShadow(cairo_pattern_t* content) {
  const State& s = state();
  cairo_surface_t* drawn = nullptr;
  cairo_pattern_get_surface(content, &drawn);
  if (!drawn) return;
  double ox = 0, oy = 0;
  // A group's surface may cover only the clipped area. This offset says where: the surface's first
  // pixel lies at the device point (-ox, -oy).
  cairo_surface_get_device_offset(drawn, &ox, &oy);
  // Within a transparency layer the drawing is recorded: its pixels, as far as its ink reaches.
  CairoOwned<cairo_surface_t> raster;
  if (cairo_surface_get_type(drawn) == CAIRO_SURFACE_TYPE_RECORDING) {
    double rx = 0, ry = 0, rw = 0, rh = 0;
    cairo_recording_surface_ink_extents(drawn, &rx, &ry, &rw, &rh);
    const double x0 = std::floor(rx), y0 = std::floor(ry), x1 = std::ceil(rx + rw), y1 = std::ceil(ry + rh);
    // With no ink, or ink too large for an image, raster stays null and the method returns below
    // without a shadow.
    if (x1 > x0 && y1 > y0 && x1 - x0 <= kMaxSide && y1 - y0 <= kMaxSide) {
      raster.reset(
          cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)));
      // The extents are the recording's own coordinates, before its device offset.
      const CairoOwned<cairo_t> c(cairo_create(raster.get()));
      // The offset is set to zero only for this copy and put back after it, because paint() still
      // draws from the same surface.
      cairo_surface_set_device_offset(drawn, 0, 0);
      cairo_set_source_surface(c.get(), drawn, -x0, -y0);
      cairo_paint(c.get());
      cairo_surface_set_device_offset(drawn, ox, oy);
      // The raster's first pixel lies where the recording's point (x0, y0) does.
      ox -= x0, oy -= y0;
    }
    drawn = raster.get();
  }
  if (!drawn || cairo_surface_get_type(drawn) != CAIRO_SURFACE_TYPE_IMAGE) return;
  cairo_surface_flush(drawn);
  const int w = cairo_image_surface_get_width(drawn), h = cairo_image_surface_get_height(drawn);
  const int stride = cairo_image_surface_get_stride(drawn);
  const unsigned char* src = cairo_image_surface_get_data(drawn);
  // The blur in device pixels: the shadow's softness as a standard deviation of half the blur.
  const CGAffineTransform& t = s.ctm;
  // The square root of the determinant is one length scale for the CTM: a uniform scale of 2 gives
  // 2, and rotation changes nothing.
  const double scale = std::sqrt(std::fabs(t.a * t.d - t.b * t.c));
  const double sigma = s.shadowBlur * scale / 2;
  // The box size at which three passes come close to a Gaussian. A blur of 8 at scale 1 has sigma
  // 4: 4 * 1.88 + 0.5 = 8.02, so 8, made 9 by the next line. The side must be odd for the box to
  // have a middle pixel, else the shadow would shift.
  std::uint32_t side = sigma > 0.5 ? static_cast<std::uint32_t>(std::floor(sigma * 3 * std::sqrt(2 * M_PI) / 4 + 0.5)) : 1;
  if (side % 2 == 0) ++side;
  // Each pass spreads the ink by half a box. With side 9 that is 3 * 4 = 12 pixels, and the
  // padding is 14, so the blur does not reach the buffer's edge.
  const int pad = static_cast<int>(side) * 3 / 2 + 1;
  const int sw = w + 2 * pad, sh = h + 2 * pad;
  // A shadow that would need a larger surface than this is left out; the drawing still appears.
  if (!src || w <= 0 || h <= 0 || sw > static_cast<int>(kMaxSide) || sh > static_cast<int>(kMaxSide)) return;
  std::vector<std::uint32_t> a(static_cast<std::size_t>(sw) * sh, 0), b(a.size(), 0);
  const CGFloat* c = s.shadowColor;
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(src + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < w; ++x) {
      // The content's coverage times the shadow's own alpha. Cairo wants premultiplied words: with
      // a pixel alpha of 128 and a red shadow at alpha 0.5, this comes to 0.251 and the word is
      // 0x40400000.
      const double alpha = (row[x] >> 24) / 255.0 * c[3];
      if (alpha <= 0) continue;
      auto comp = [&](double v) { return static_cast<std::uint32_t>(std::lround(v * alpha * 255)); };
      a[static_cast<std::size_t>(y + pad) * sw + x + pad] = comp(1) << 24 | comp(c[0]) << 16 | comp(c[1]) << 8 | comp(c[2]);
    }
  }
  // The passes go from a to b, back to a and to b again, so the result ends in b and is swapped
  // into a. The filter treats the four channels alike, so their order in the word does not matter.
  if (side > 1) {
    vImage_Buffer va{a.data(), static_cast<vImagePixelCount>(sh), static_cast<vImagePixelCount>(sw),
                     static_cast<std::size_t>(sw) * 4};
    vImage_Buffer vb{b.data(), va.height, va.width, va.rowBytes};
    vImageBoxConvolve_ARGB8888(&va, &vb, side, side, kvImageEdgeExtend);
    vImageBoxConvolve_ARGB8888(&vb, &va, side, side, kvImageEdgeExtend);
    vImageBoxConvolve_ARGB8888(&va, &vb, side, side, kvImageEdgeExtend);
    a.swap(b);
  }
  const BorrowingSurface shadow(cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(a.data()),
                                                                    CAIRO_FORMAT_ARGB32, sw, sh, sw * 4));
  // The offset is a direction, so the CTM's translation is left out. A scale of 2 turns the offset
  // (0, 3) into 6 device pixels.
  const CGPoint d{t.a * s.shadowOffset.width + t.c * s.shadowOffset.height,
                  t.b * s.shadowOffset.width + t.d * s.shadowOffset.height};
  cairo_set_operator(cr_, operatorFor(s.blend));
  // Pixel (pad, pad) of the shadow stands for the content's first pixel. If the content starts at
  // device x 20, ox is -20, and with a pad of 14 the surface goes to x = 6 before the offset is
  // added.
  cairo_set_source_surface(cr_, shadow.get(), -ox - pad + d.x, -oy - pad + d.y);
  if (s.mask) cairo_mask_surface(cr_, s.mask->surface.get(), s.mask->x, s.mask->y);
  else cairo_paint(cr_);
  // cr_ still refers to the shadow surface, whose pixels are the local vector. A plain source
  // releases it before it is finished and its memory goes.
  cairo_set_source_rgba(cr_, 0, 0, 0, 0);
}

// Filling uses the path up, including when nothing can be painted, so the next path starts empty
// whatever happened here.
void CGContext::fillCurrentPath(bool evenOdd) {
  if (pathBad_ || !canDraw()) {
    dropPath();
    return;
  }
  const State& s = state();
  cairo_identity_matrix(cr_);
  cairo_set_fill_rule(cr_, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  // Cairo takes colours unpremultiplied, so the context's alpha multiplies the alpha component
  // alone.
  cairo_set_source_rgba(cr_, s.fill[0], s.fill[1], s.fill[2], s.fill[3] * s.alpha);
  paint([&] { cairo_fill_preserve(cr_); });
  dropPath();
}

void CGContext::fillPath() { fillCurrentPath(false); }
void CGContext::eoFillPath() { fillCurrentPath(true); }

void CGContext::strokePath() {
  const State& s = state();
  // The user matrix is set last, once nothing else stands in the way. It shapes the pen, not the
  // path: under a scale of (2, 1) a line of width 3 is 6 pixels wide where it runs vertically and
  // 3 where it runs horizontally.
  if (pathBad_ || !canDraw() || !(s.lineWidth > 0) || !setUserMatrix()) {
    dropPath();
    if (cr_) cairo_identity_matrix(cr_);
    return;
  }
  cairo_set_line_width(cr_, s.lineWidth);
  cairo_set_line_cap(cr_, s.cap == kCGLineCapRound    ? CAIRO_LINE_CAP_ROUND
                          : s.cap == kCGLineCapSquare ? CAIRO_LINE_CAP_SQUARE
                                                      : CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cr_, s.join == kCGLineJoinRound   ? CAIRO_LINE_JOIN_ROUND
                           : s.join == kCGLineJoinBevel ? CAIRO_LINE_JOIN_BEVEL
                                                        : CAIRO_LINE_JOIN_MITER);
  cairo_set_source_rgba(cr_, s.stroke[0], s.stroke[1], s.stroke[2], s.stroke[3] * s.alpha);
  paint([&] { cairo_stroke_preserve(cr_); });
  cairo_identity_matrix(cr_);
  dropPath();
}

void CGContext::clip() {
  if (!cr_) return;
  // A bad path is replaced by an empty one, which clips everything away. Skipping the clip would
  // instead let later drawing spill over the whole area.
  if (pathBad_) cairo_new_path(cr_);
  cairo_identity_matrix(cr_);
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
  cairo_clip(cr_);
  double x1, y1, x2, y2;
  cairo_clip_extents(cr_, &x1, &y1, &x2, &y2);
  // A clip can only shrink until the state is restored, so once it is empty the flag spares the
  // later drawing calls their work.
  if (x2 <= x1 || y2 <= y1) state().clippedAway = true;
  dropPath();
}


// This and the two rectangle methods below start a new path, so any path under construction is
// lost.
void CGContext::fillRect(const CGRect& rect) {
  beginPath();
  addRect(rect);
  fillPath();
}

void CGContext::strokeRect(const CGRect& rect) {
  beginPath();
  addRect(rect);
  strokePath();
}

void CGContext::clipToRect(const CGRect& rect) {
  beginPath();
  addRect(rect);
  clip();
}

CGRect CGContext::getClipBoundingBox() const {
  if (!canDraw() || !invertible(state().ctm)) return CGRectZero;
  // The query needs the identity matrix to get device pixels; saving and restoring leaves cairo as
  // it was, as a const method should.
  cairo_save(cr_);
  cairo_identity_matrix(cr_);
  double x1, y1, x2, y2;
  cairo_clip_extents(cr_, &x1, &y1, &x2, &y2);
  cairo_restore(cr_);
  if (state().mask) {
    const Mask& m = *state().mask;
    x1 = std::max<double>(x1, m.x), y1 = std::max<double>(y1, m.y);
    x2 = std::min<double>(x2, m.x + m.w), y2 = std::min<double>(y2, m.y + m.h);
  }
  if (x2 <= x1 || y2 <= y1) return CGRectZero;
  // Back in user space: under a scale of 2, a device clip 100 pixels wide is reported as 50. Under
  // rotation this is the upright box around the turned clip and can be larger than it.
  return CGRectApplyAffineTransform(CGRectMake(x1, y1, x2 - x1, y2 - y1), CGAffineTransformInvert(state().ctm));
}

// ---- masks

void CGContext::intersectMask(cairo_surface_t* coverage, int x, int y, int w, int h) {
  // Takes coverage whose first pixel lies at the device point (x, y) and narrows the state's mask
  // by it. The new mask's box is the overlap with the context and with the mask in force: coverage
  // from 10 to 60 under a mask from 40 to 100 gives 40 to 60.
  State& s = state();
  int x0 = std::max(x, 0), y0 = std::max(y, 0);
  int x1 = std::min(x + w, static_cast<int>(width_)), y1 = std::min(y + h, static_cast<int>(height_));
  if (s.mask) {
    x0 = std::max(x0, s.mask->x), y0 = std::max(y0, s.mask->y);
    x1 = std::min(x1, s.mask->x + s.mask->w), y1 = std::min(y1, s.mask->y + s.mask->h);
  }
  // Null coverage or no overlap means that nothing gets through, so later drawing stops at
  // canDraw().
  if (!coverage || x1 <= x0 || y1 <= y0) {
    s.clippedAway = true;
    s.mask.reset();
    return;
  }
  auto m = std::make_shared<Mask>();
  m->x = x0, m->y = y0, m->w = x1 - x0, m->h = y1 - y0;
  m->surface.reset(cairo_image_surface_create(CAIRO_FORMAT_A8, m->w, m->h));
  {
    const CairoOwned<cairo_t> c(cairo_create(m->surface.get()));
    cairo_set_operator(c.get(), CAIRO_OPERATOR_SOURCE);
    // The coverage is shifted into the new box: starting at 10 with the box at 40, it is drawn
    // from -30.
    cairo_set_source_surface(c.get(), coverage, x - m->x, y - m->y);
    cairo_paint(c.get());
    if (s.mask) {
      // Within the mask already in force.
      cairo_set_operator(c.get(), CAIRO_OPERATOR_DEST_IN);
      cairo_set_source_surface(c.get(), s.mask->surface.get(), s.mask->x - m->x, s.mask->y - m->y);
      cairo_paint(c.get());
    }
  }
  // Drawing is bounded by the mask's box too.
  cairo_identity_matrix(cr_);
  cairo_new_path(cr_);
  cairo_rectangle(cr_, m->x, m->y, m->w, m->h);
  cairo_clip(cr_);
  dropPath();
  s.mask = std::move(m);
}

void CGContext::clipToMask(const CGRect& rect, const CGImageRef& mask) {
  if (!cr_) return;
  const CGRect r = CGRectStandardize(rect);
  if (!mask) {
    intersectMask(nullptr, 0, 0, 0, 0);
    return;
  }
  const double iw = static_cast<double>(mask->width()), ih = static_cast<double>(mask->height());
  // Maps the mask's pixels into the rectangle with the top row at the largest y. A mask of 100 by
  // 40 in the rectangle (0, 0, 50, 20) sends pixel (0, 0) to (0, 20) and (100, 40) to (50, 0).
  const CGAffineTransform toUser = CGAffineTransformMake(r.size.width / iw, 0, 0, -r.size.height / ih, r.origin.x,
                                                         r.origin.y + r.size.height);
  const CGAffineTransform toDevice = CGAffineTransformConcat(toUser, state().ctm);
  const CGRect box = CGRectApplyAffineTransform(CGRectMake(0, 0, iw, ih), toDevice);
  // The size tests are written as the opposite of "less than", so a NaN fails them as well. A mask
  // that cannot be placed hides everything instead of being ignored.
  if (!invertible(toDevice) || mask->width() > kMaxSide || mask->height() > kMaxSide ||
      !(std::fabs(box.origin.x) < kMaxDeviceCoordinate && std::fabs(box.origin.y) < kMaxDeviceCoordinate &&
        box.size.width < kMaxDeviceCoordinate && box.size.height < kMaxDeviceCoordinate)) {
    intersectMask(nullptr, 0, 0, 0, 0);
    return;
  }
  // The mask's pixels as coverage: alpha, or brightness for an opaque image.
  const CairoOwned<cairo_surface_t> pixels(
      cairo_image_surface_create(CAIRO_FORMAT_A8, static_cast<int>(iw), static_cast<int>(ih)));
  // Cairo must be flushed before its pixels are written directly, and told afterwards that they
  // have changed.
  cairo_surface_flush(pixels.get());
  unsigned char* out = cairo_image_surface_get_data(pixels.get());
  const auto stride = static_cast<std::size_t>(cairo_image_surface_get_stride(pixels.get()));
  const auto& bytes = mask->premultipliedBytes();
  for (std::size_t y = 0; y < mask->height(); ++y)
    for (std::size_t x = 0; x < mask->width(); ++x) {
      const std::uint8_t* p = &bytes[(y * mask->width() + x) * 4];
      // In an opaque image white gives 255 and lets everything through, while black gives 0 and
      // hides. Rows are addressed by cairo's stride, which may be longer than the width.
      out[y * stride + x] = mask->isOpaque()
                                ? static_cast<unsigned char>(std::lround(0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]))
                                : p[3];
    }
  cairo_surface_mark_dirty(pixels.get());
  // Drawn where it lands, within the context.
  const int x0 = static_cast<int>(std::clamp(std::floor(box.origin.x), 0.0, static_cast<double>(width_)));
  const int y0 = static_cast<int>(std::clamp(std::floor(box.origin.y), 0.0, static_cast<double>(height_)));
  const int x1 = static_cast<int>(std::clamp(std::ceil(CGRectGetMaxX(box)), 0.0, static_cast<double>(width_)));
  const int y1 = static_cast<int>(std::clamp(std::ceil(CGRectGetMaxY(box)), 0.0, static_cast<double>(height_)));
  CairoOwned<cairo_surface_t> placed;
  // A mask that lies wholly outside the context leaves placed null, which intersectMask takes as
  // nothing let through.
  if (x1 > x0 && y1 > y0) {
    placed.reset(cairo_image_surface_create(CAIRO_FORMAT_A8, x1 - x0, y1 - y0));
    const CairoOwned<cairo_t> c(cairo_create(placed.get()));
    cairo_translate(c.get(), -x0, -y0);
    const cairo_matrix_t place = toCairo(toDevice);
    cairo_transform(c.get(), &place);
    const CairoOwned<cairo_pattern_t> p(cairo_pattern_create_for_surface(pixels.get()));
    // Samples at the edge repeat the edge pixel, so a scaled mask does not fade out along its
    // border.
    cairo_pattern_set_extend(p.get(), CAIRO_EXTEND_PAD);
    cairo_set_source(c.get(), p.get());
    cairo_rectangle(c.get(), 0, 0, iw, ih);
    cairo_fill(c.get());
  }
  intersectMask(placed.get(), x0, y0, x1 - x0, y1 - y0);
}

// Records what draw puts down and uses its alpha as the mask. The callback gets this same context
// with the CTM unchanged but with full alpha, normal blend, no shadow and no mask.
void CGContext::clipToDrawnMask(const std::function<void(CGContext&)>& draw) {
  if (!cr_) return;
  if (!canDraw()) {
    intersectMask(nullptr, 0, 0, 0, 0);
    return;
  }
  beginRecording();
  if (draw) draw(*this);
  const CairoOwned<cairo_surface_t> recording = endRecording();
  // The coverage of what was drawn, as far as it reaches within the clip and the context.
  double rx = 0, ry = 0, rw = 0, rh = 0;
  cairo_recording_surface_ink_extents(recording.get(), &rx, &ry, &rw, &rh);
  double cx1 = 0, cy1 = 0, cx2 = 0, cy2 = 0;
  cairo_identity_matrix(cr_);
  cairo_clip_extents(cr_, &cx1, &cy1, &cx2, &cy2);
  // Only the overlap of the ink and the clip gets a surface. If there is none, coverage stays null
  // and everything is hidden.
  const int x0 = static_cast<int>(std::floor(std::max(rx, cx1))), y0 = static_cast<int>(std::floor(std::max(ry, cy1)));
  const int x1 = static_cast<int>(std::ceil(std::min(rx + rw, cx2))), y1 = static_cast<int>(std::ceil(std::min(ry + rh, cy2)));
  CairoOwned<cairo_surface_t> coverage;
  if (x1 > x0 && y1 > y0) {
    coverage.reset(cairo_image_surface_create(CAIRO_FORMAT_A8, x1 - x0, y1 - y0));
    const CairoOwned<cairo_t> c(cairo_create(coverage.get()));
    // An A8 target keeps just the alpha of the recording; the colours drawn play no part.
    cairo_set_source_surface(c.get(), recording.get(), -x0, -y0);
    cairo_paint(c.get());
  }
  intersectMask(coverage.get(), x0, y0, x1 - x0, y1 - y0);
}

// ---- gradients

void CGContext::drawGradient(cairo_pattern_t* pattern, CGGradientDrawingOptions options) {
  // The caller has put the user matrix in force and the pattern's points are in user space.
  // Padding in cairo extends both ends at once, so a linear gradient that wants one end has
  // clipped the other off beforehand.
  const State& s = state();
  const bool before = options & kCGGradientDrawsBeforeStartLocation, after = options & kCGGradientDrawsAfterEndLocation;
  cairo_pattern_set_extend(pattern, before || after ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);
  cairo_set_source(cr_, pattern);
  // There is no shape to fill: the gradient covers the whole clip, so callers limit it by clipping
  // first.
  paint([&] { cairo_paint_with_alpha(cr_, s.alpha); });
  cairo_set_source_rgba(cr_, 0, 0, 0, 0);
}

void CGContext::drawLinearGradient(const CGGradient& gradient, CGPoint start, CGPoint end,
                                   CGGradientDrawingOptions options) {
  // setUserMatrix comes last, so a return for another reason leaves cairo's matrix alone.
  if (!canDraw() || gradient.stops.empty() || !std::isfinite(start.x) || !std::isfinite(start.y) ||
      !std::isfinite(end.x) || !std::isfinite(end.y) || !setUserMatrix())
    return;
  const CairoOwned<cairo_pattern_t> p(cairo_pattern_create_linear(start.x, start.y, end.x, end.y));
  for (const auto& stop : gradient.stops)
    cairo_pattern_add_color_stop_rgba(p.get(), stop.location, stop.r, stop.g, stop.b, stop.a);
  cairo_save(cr_);
  // One-sided extension: the side without it is cut off along the line through its end.
  const bool before = options & kCGGradientDrawsBeforeStartLocation, after = options & kCGGradientDrawsAfterEndLocation;
  // With start (0, 0), end (1, 0) and only the far side extended, the corners are (0, ±1e6) and
  // (1e6, ±1e6), so nothing is painted left of x = 0. If start and end coincide there is no
  // direction to cut along, and the step is skipped.
  if (before != after && (start.x != end.x || start.y != end.y)) {
    const CGFloat dx = end.x - start.x, dy = end.y - start.y, far = 1e6;
    const CGPoint from = before ? end : start;
    const CGFloat sign = before ? -1 : 1;
    cairo_new_path(cr_);
    cairo_move_to(cr_, from.x - dy * far, from.y + dx * far);
    cairo_line_to(cr_, from.x + dy * far, from.y - dx * far);
    cairo_line_to(cr_, from.x + dy * far + sign * dx * far, from.y - dx * far + sign * dy * far);
    cairo_line_to(cr_, from.x - dy * far + sign * dx * far, from.y + dx * far + sign * dy * far);
    cairo_close_path(cr_);
    cairo_clip(cr_);
  }
  // drawGradient only asks whether either option is set, so one flag stands for padding here.
  drawGradient(p.get(), before || after ? kCGGradientDrawsBeforeStartLocation : 0);
  cairo_restore(cr_);
  cairo_identity_matrix(cr_);
}

void CGContext::drawRadialGradient(const CGGradient& gradient, CGPoint startCenter, CGFloat startRadius,
                                   CGPoint endCenter, CGFloat endRadius, CGGradientDrawingOptions options) {
  for (double v : {startCenter.x, startCenter.y, endCenter.x, endCenter.y, startRadius, endRadius})
    if (!std::isfinite(v)) return;
  if (!canDraw() || gradient.stops.empty() || startRadius < 0 || endRadius < 0 || !setUserMatrix()) return;
  const CairoOwned<cairo_pattern_t> p(cairo_pattern_create_radial(startCenter.x, startCenter.y, startRadius,
                                                                   endCenter.x, endCenter.y, endRadius));
  for (const auto& stop : gradient.stops)
    cairo_pattern_add_color_stop_rgba(p.get(), stop.location, stop.r, stop.g, stop.b, stop.a);
  drawGradient(p.get(), options);
  cairo_identity_matrix(cr_);
}

// ---- images

namespace {
// The map from a pixel image's pixel space to user space that drawImage uses: the top row at
// the rectangle's largest y.
CGAffineTransform drawImageMap(const CGRect& rect, const CGImage& image) {
  // An image with a zero side makes the division infinite or NaN; drawImageWithTransform then
  // finds the map not invertible and draws nothing.
  CGRect r = CGRectStandardize(rect);
  return CGAffineTransformMake(r.size.width / static_cast<double>(image.width()), 0, 0,
                               -r.size.height / static_cast<double>(image.height()), r.origin.x,
                               r.origin.y + r.size.height);
}

// The part of `image` that drawing it over (the normal blend) through `toDevice` needs to read:
// all zero pixels put down nothing, so an image with a clear margin round its ink is drawn from
// its ink with a margin of its own, wider than the engine's filter reads around a sample (a pixel
// when the image is not shrunk below three quarters; about 1 / scale when it is) and than a
// device pixel partly covered by the new edge reaches into the image. Where that margin does not
// leave the image a clear border all round, or the image is shrunk beyond 1/64, the whole image;
// empty when every pixel is zero. The samples are those of the whole image (the part's edge
// repeated, as the image's edge is, gives the same zeros), but for the engine's fixed-point
// rounding of the sample positions.
CGImage::PixelRect drawnPart(const CGImage& image, const CGAffineTransform& toDevice) {
  const CGImage::PixelRect whole{0, 0, image.width(), image.height()};
  const CGImage::PixelRect ink = image.inkBounds();
  if (ink.width == 0 || ink == whole) return ink;
  // The smaller of the map's two scale factors: a device pixel spans at most 1 / smallest pixels.
  const double a = toDevice.a, b = toDevice.b, c = toDevice.c, d = toDevice.d;
  // The scale factors are the matrix's singular values. A uniform scale of 0.5 has sum 0.5 and det
  // 0.25, which gives 0.5 for both. The maximum with 0 keeps a small negative rounding error out
  // of the square root.
  const double sum = a * a + b * b + c * c + d * d, det = std::fabs(a * d - b * c);
  const double largest = std::sqrt((sum + std::sqrt(std::max(0.0, sum * sum - 4 * det * det))) / 2);
  const double smallest = largest > 0 ? det / largest : 0;
  if (!(smallest >= 1.0 / 64)) return whole;
  // At a scale of 0.5 the margin is 4 + 4 = 8 pixels, so ink from 100 to 200 in an image 300 wide
  // is read from 92 to 208.
  const auto margin = static_cast<std::size_t>(std::ceil(2 / smallest)) + 4;
  // These comparisons also protect the subtraction below: the values are unsigned, and an ink.x
  // smaller than the margin would wrap round to a huge number.
  if (ink.x <= margin || ink.y <= margin || ink.x + ink.width + margin >= image.width() ||
      ink.y + ink.height + margin >= image.height())
    return whole;
  return {ink.x - margin, ink.y - margin, ink.width + 2 * margin, ink.height + 2 * margin};
}
}  // namespace

void CGContext::drawImage(const CGRect& rect, const CGImageRef& image) {
  if (!image) return;
  drawImageWithTransform(*image, drawImageMap(rect, *image));
}

void CGContext::drawImageWithTransform(const CGImage& image, const CGAffineTransform& pixelToUser) {
  if (!canDraw()) return;
  const State& s = state();
  const CGAffineTransform toDevice = CGAffineTransformConcat(pixelToUser, s.ctm);
  if (!invertible(toDevice)) return;
  const double iw = static_cast<double>(image.width()), ih = static_cast<double>(image.height());
  const CGRect box = CGRectApplyAffineTransform(CGRectMake(0, 0, iw, ih), toDevice);
  if (!(std::fabs(box.origin.x) < kMaxDeviceCoordinate && std::fabs(box.origin.y) < kMaxDeviceCoordinate &&
        box.size.width < kMaxDeviceCoordinate && box.size.height < kMaxDeviceCoordinate))
    return;
  // Drawn over on its own (no mask, shadow or transparency layer to take its extent from it),
  // only the part around the image's ink.
  const bool over = s.blend == kCGBlendModeNormal && !s.mask && !s.shadow && layers_.empty();
  const CGImage::PixelRect part =
      over ? drawnPart(image, toDevice) : CGImage::PixelRect{0, 0, image.width(), image.height()};
  // The path is dropped here as well, so a clear image has the same effect on it as one that is
  // drawn.
  if (part.width == 0) {  // all of it clear: nothing to put down
    cairo_identity_matrix(cr_);
    cairo_new_path(cr_);
    pathHasCurrent_ = false;
    return;
  }
  // Borrows the image's words and is finished at the end of this method, so it has to outlive the
  // painting below.
  const BorrowingSurface source = sourceSurface(image, &part);
  if (!source) return;
  const CairoOwned<cairo_pattern_t> pattern(cairo_pattern_create_for_surface(source.get()));
  cairo_pattern_set_extend(pattern.get(), CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(pattern.get(), CAIRO_FILTER_GOOD);
  // Cairo's pattern matrix runs from the target to the source, hence the inverse. With a part
  // starting at 92, a device point that falls on image pixel 100 reads the part's pixel 8.
  cairo_matrix_t m = toCairo(CGAffineTransformInvert(toDevice));  // device to pixel space
  m.x0 -= static_cast<double>(part.x);  // to the part's pixel space
  m.y0 -= static_cast<double>(part.y);
  cairo_pattern_set_matrix(pattern.get(), &m);
  cairo_identity_matrix(cr_);
  const double x0 = static_cast<double>(part.x), y0 = static_cast<double>(part.y);
  const double x1 = x0 + static_cast<double>(part.width), y1 = y0 + static_cast<double>(part.height);
  // The four corners are mapped separately because rotation or skew makes the area a
  // parallelogram, not an upright box.
  const CGPoint p0 = apply(toDevice, {x0, y0}), p1 = apply(toDevice, {x1, y0}), p2 = apply(toDevice, {x1, y1}),
                p3 = apply(toDevice, {x0, y1});
  paint([&] {
    // Saving inside the callback ends the image's clip with the image, whether paint() draws
    // straight to the target or into a group.
    cairo_save(cr_);
    cairo_new_path(cr_);
    cairo_move_to(cr_, p0.x, p0.y);
    cairo_line_to(cr_, p1.x, p1.y);
    cairo_line_to(cr_, p2.x, p2.y);
    cairo_line_to(cr_, p3.x, p3.y);
    cairo_close_path(cr_);
    cairo_clip(cr_);
    cairo_set_source(cr_, pattern.get());
    cairo_paint_with_alpha(cr_, s.alpha);
    cairo_restore(cr_);
  });
  // Lets go of the pattern before the surface over the image's words is finished.
  cairo_set_source_rgba(cr_, 0, 0, 0, 0);
  pathHasCurrent_ = false;
}

// ---- text

void CGContext::showCharactersAtPositions(const UIFont& font, std::u32string_view characters, const CGPoint* positions) {
  if (!canDraw() || characters.empty() || !positions) return;
  std::string file;
  int index = 0;
  if (!font.faceFile(&file, &index)) return;
  const platform::ui::FontFace* face = platform::ui::FontFace::open(file, index);
  if (!face) return;
  const State& s = state();
  const CGAffineTransform& t = s.ctm;
  // A glyph larger than a few thousand pixels is not drawn.
  const double pixels = font.pointSize() * std::sqrt(std::fabs(t.a * t.d - t.b * t.c));
  if (!(pixels > 0) || pixels > 4096 || !setUserMatrix()) return;
  std::vector<cairo_glyph_t> glyphs;
  glyphs.reserve(characters.size());
  for (std::size_t i = 0; i < characters.size(); ++i) {
    const char32_t c = characters[i];
    // Control characters, spaces and the object placeholder put down no ink. Skipping them does
    // not shift the others, since each character takes the position with its own index.
    if (c < 0x20 || c == 0x7F || c == U' ' || c == 0x3000 || c == 0xA0 || c == 0xFFFC) continue;
    const CGPoint p = positions[i];
    const CGPoint d = apply(t, p);
    if (!std::isfinite(d.x) || !std::isfinite(d.y) || std::fabs(d.x) > kMaxDeviceCoordinate ||
        std::fabs(d.y) > kMaxDeviceCoordinate)
      continue;
    // The check above is made in device space, but the glyph is stored in user space: cairo
    // applies the CTM to both position and size while it is set as the matrix.
    glyphs.push_back({font.glyphOfCharacter(c), p.x, p.y});
  }
  if (!glyphs.empty()) {
    cairo_set_font_face(cr_, face->engineFace());
    cairo_set_font_size(cr_, font.pointSize());
    cairo_set_source_rgba(cr_, s.fill[0], s.fill[1], s.fill[2], s.fill[3] * s.alpha);
    paint([&] { cairo_show_glyphs(cr_, glyphs.data(), static_cast<int>(glyphs.size())); });
    cairo_set_source_rgba(cr_, 0, 0, 0, 0);
  }
  cairo_identity_matrix(cr_);
  cairo_new_path(cr_);
  pathHasCurrent_ = false;
}

// ---- transparency layers

void CGContext::beginRecording() {
  // Depth is the number of states before the layer's own is pushed; endRecording cuts the stack
  // back to it and restoreGState uses it as its floor.
  Layer layer{states_.size(), nullptr, nullptr};
  // A copy, so the CTM, the colours and clippedAway carry on inside the layer.
  State inner = state();
  // What the recording is put down with applies at its end.
  inner.alpha = 1;
  inner.blend = kCGBlendModeNormal;
  inner.shadow = false;
  inner.mask.reset();
  // Without a cairo context the layer is still pushed with nothing in it, so begin and end stay
  // paired.
  if (cr_) {
    // The same device space as the context's pixels, bounded by the clip in force: what the
    // recording keeps and what is asked of its clip never reach past what can be put down.
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cairo_save(cr_);
    cairo_identity_matrix(cr_);
    cairo_clip_extents(cr_, &x1, &y1, &x2, &y2);
    cairo_restore(cr_);
    const cairo_rectangle_t bounds{std::floor(x1), std::floor(y1), std::max(0.0, std::ceil(x2) - std::floor(x1)),
                                   std::max(0.0, std::ceil(y2) - std::floor(y1))};
    layer.recording.reset(cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &bounds));
    layer.context.reset(cairo_create(layer.recording.get()));
    const CairoOwned<cairo_font_options_t> options(cairo_font_options_create());
    // A new cairo context starts with default font options; copying them keeps text in a layer
    // looking like text outside it.
    cairo_get_font_options(cr_, options.get());
    cairo_set_font_options(layer.context.get(), options.get());
    // From here all drawing goes into the recording. The context it replaces keeps its clip for
    // when the layer ends.
    cr_ = layer.context.get();
  }
  layers_.push_back(std::move(layer));
  states_.push_back(std::move(inner));
}

CairoOwned<cairo_surface_t> CGContext::endRecording() {
  // Needs an open layer. The recording is taken out before the layer is popped, as popping
  // destroys the layer's cairo context.
  CairoOwned<cairo_surface_t> recording = std::move(layers_.back().recording);
  // Also drops states saved inside the layer and not restored, so an unbalanced save there does no
  // harm outside.
  states_.resize(layers_.back().depth);
  layers_.pop_back();
  // Back to the enclosing layer if there is one, else to the bitmap.
  if (base_) cr_ = layers_.empty() ? base_.get() : layers_.back().context.get();
  pathHasCurrent_ = false;
  pathBad_ = false;
  return recording;
}

void CGContext::beginTransparencyLayer() { beginRecording(); }

void CGContext::endTransparencyLayer() {
  if (layers_.empty()) return;
  const CairoOwned<cairo_surface_t> recording = endRecording();
  if (recording && canDraw()) {
    // The outer alpha fades the finished picture once. Two overlapping opaque squares at alpha 0.5
    // show 0.5 where they overlap, where fading each by itself would give 0.75.
    const CGFloat alpha = state().alpha;
    cairo_identity_matrix(cr_);
    cairo_new_path(cr_);
    cairo_save(cr_);
    if (state().shadow) {
      // A shadow is made from the picture's pixels: only as far as the picture and its shadow reach.
      double x = 0, y = 0, w = 0, h = 0;
      cairo_recording_surface_ink_extents(recording.get(), &x, &y, &w, &h);
      const CGAffineTransform& t = state().ctm;
      // Twice the blur, 2 pixels to spare and the length of the offset, in device pixels. A blur
      // of 10 with the offset (3, 4) at scale 1 gives 20 + 2 + 5 = 27. The clip made from it ends
      // with the restore below.
      const double reach = state().shadowBlur * std::sqrt(std::fabs(t.a * t.d - t.b * t.c)) * 2 + 2 +
                           std::hypot(state().shadowOffset.width, state().shadowOffset.height) *
                               std::sqrt(std::fabs(t.a * t.d - t.b * t.c));
      cairo_rectangle(cr_, x - reach, y - reach, w + 2 * reach, h + 2 * reach);
      cairo_clip(cr_);
    }
    const CairoOwned<cairo_pattern_t> picture(cairo_pattern_create_for_surface(recording.get()));
    cairo_set_source(cr_, picture.get());
    paint([&] { cairo_paint_with_alpha(cr_, alpha); });
    cairo_set_source_rgba(cr_, 0, 0, 0, 0);
    cairo_restore(cr_);
  }
}

CGImageRef CGContext::createImage() const {
  if (pixels_.empty()) return nullptr;
  flush();
  // The image gets words of its own, so drawing that follows does not change it.
  PixelBuffer words = CGImage::takePixelBuffer(pixels_.size());
  if (opaque_) {
    // Cairo does not define the top byte of an RGB24 pixel, so it is set to full alpha for use as
    // an ARGB word.
    for (std::size_t i = 0; i < pixels_.size(); ++i) words[i] = pixels_[i] | 0xFF000000u;
  } else {
    std::copy(pixels_.begin(), pixels_.end(), words.begin());
  }
  return std::make_shared<const CGImage>(width_, height_, std::move(words), opaque_);
}

// ---- image contexts

namespace {
struct ContextEntry {
  CGContextRef context;  // null when the size was refused
  CGSize size;
  CGFloat scale = 1;
  // Tells entries made by the Begin functions from those made by UIGraphicsPushContext; each
  // closing function pops only its own kind, so a mismatched call changes nothing.
  bool imageContext = false;
};
// One stack for each thread, so threads can draw into images of their own without locking.
thread_local std::vector<ContextEntry> tContexts;
}  // namespace

void UIGraphicsBeginImageContextWithOptions(CGSize size, bool opaque, CGFloat scale) {
  if (!(scale > 0) || !std::isfinite(scale)) scale = UIScreen::mainScreen()->scale();
  auto side = [](CGFloat points) -> CGFloat {
    if (!(points > 0) || !std::isfinite(points)) return 0;
    return std::min(points, kUIGraphicsMaxContextSide);
  };
  ContextEntry e;
  e.size = {side(size.width), side(size.height)};
  e.scale = scale;
  e.imageContext = true;
  // Part of a pixel counts as a whole one: 33.3 points at scale 3 are 99.9, so 100 pixels. The
  // 1e-9 keeps a product like 100.0000000001 from becoming 101.
  auto pixels = [&](CGFloat points) -> double { return std::ceil(points * scale - 1e-9); };
  const double w = pixels(e.size.width), h = pixels(e.size.height);
  if (w == 0 || h == 0) {
    // An empty size still gets a context that accepts calls. The matrix here and below only
    // scales, so y runs down from the top, unlike in createBitmap.
    e.context = std::make_shared<CGContext>(0, 0, opaque, CGAffineTransformMakeScale(scale, scale));
  } else if (w <= static_cast<double>(CGContext::kMaxSide) && h <= static_cast<double>(CGContext::kMaxSide) &&
             CGImage::sizeIsAllowed(static_cast<std::size_t>(w), static_cast<std::size_t>(h))) {
    e.context = std::make_shared<CGContext>(static_cast<std::size_t>(w), static_cast<std::size_t>(h), opaque,
                                            CGAffineTransformMakeScale(scale, scale));
  }
  // Pushed even when the size was refused and the context is null, so the matching end call
  // removes this entry and not the one under it.
  tContexts.push_back(std::move(e));
}

void UIGraphicsBeginImageContext(CGSize size) { UIGraphicsBeginImageContextWithOptions(size, false, 1); }

CGContextRef UIGraphicsGetCurrentContext() { return tContexts.empty() ? nullptr : tContexts.back().context; }

std::shared_ptr<UIImage> UIGraphicsGetImageFromCurrentImageContext() {
  // A context that was merely pushed has no size or scale recorded here, so it gives no image.
  if (tContexts.empty() || !tContexts.back().imageContext || !tContexts.back().context) return nullptr;
  const auto& e = tContexts.back();
  auto cg = e.context->createImage();
  // Without pixels the result is still an image of the requested size, so layout that reads the
  // size keeps working.
  if (!cg) return UIImage::imageWithSize(e.size, e.scale);
  return UIImage::imageWithCGImageScaleOrientation(cg, e.scale, UIImageOrientationUp);
}

void UIGraphicsEndImageContext() {
  if (!tContexts.empty() && tContexts.back().imageContext) tContexts.pop_back();
}

void UIGraphicsPushContext(const CGContextRef& context) {
  ContextEntry e;
  e.context = context;
  // The entry shares ownership of the context while it is on the stack. It hides an image context
  // beneath it until UIGraphicsPopContext is called.
  tContexts.push_back(std::move(e));
}

void UIGraphicsPopContext() {
  if (!tContexts.empty() && !tContexts.back().imageContext) tContexts.pop_back();
}
