#include "platform/ui/CGContext.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/UIImage.h"
#include "platform/ui/UIScreen.h"

namespace {
constexpr int kSamples = 4;  // per axis and pixel

CGPoint apply(const CGAffineTransform& t, CGPoint p) { return CGPointApplyAffineTransform(p, t); }

bool finite(const CGAffineTransform& t) {
  return std::isfinite(t.a) && std::isfinite(t.b) && std::isfinite(t.c) && std::isfinite(t.d) && std::isfinite(t.tx) &&
         std::isfinite(t.ty);
}

std::uint8_t toByte(float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }
}  // namespace

std::shared_ptr<CGContext> CGContext::createBitmap(std::size_t width, std::size_t height, bool opaque) {
  if ((width || height) && !CGImage::sizeIsAllowed(width, height)) return nullptr;
  // The platform's drawing space: y up from the bottom edge.
  return std::make_shared<CGContext>(width, height, opaque,
                                     CGAffineTransformMake(1, 0, 0, -1, 0, static_cast<CGFloat>(height)));
}

CGContext::CGContext(std::size_t width, std::size_t height, bool opaque, CGAffineTransform baseCTM)
    : width_(width), height_(height), opaque_(opaque), pixels_(width * height * 4, 0) {
  if (opaque)
    for (std::size_t i = 3; i < pixels_.size(); i += 4) pixels_[i] = 255;
  State s;
  s.ctm = baseCTM;
  states_.push_back(s);
}

void CGContext::saveGState() { states_.push_back(state()); }
void CGContext::restoreGState() {
  if (states_.size() > 1) states_.pop_back();
}
void CGContext::translateCTM(CGFloat tx, CGFloat ty) { state().ctm = CGAffineTransformTranslate(state().ctm, tx, ty); }
void CGContext::scaleCTM(CGFloat sx, CGFloat sy) { state().ctm = CGAffineTransformScale(state().ctm, sx, sy); }
void CGContext::rotateCTM(CGFloat angle) { state().ctm = CGAffineTransformRotate(state().ctm, angle); }
void CGContext::concatCTM(const CGAffineTransform& t) { state().ctm = CGAffineTransformConcat(t, state().ctm); }

void CGContext::setFillColorWithColor(const std::shared_ptr<UIColor>& color) {
  if (!color) return;
  double r = 0, g = 0, b = 0, a = 0;
  color->getRedGreenBlueAlpha(&r, &g, &b, &a);
  setFillColor(r, g, b, a);
}

void CGContext::setFillColor(CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
  auto c = [](CGFloat v) { return static_cast<float>(std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0); };
  const float alpha = c(a);
  float* f = state().fill;
  f[0] = c(r) * alpha, f[1] = c(g) * alpha, f[2] = c(b) * alpha, f[3] = alpha;
}

void CGContext::setAlpha(CGFloat alpha) { state().alpha = std::isfinite(alpha) ? std::clamp(alpha, 0.0, 1.0) : 0.0; }
void CGContext::setBlendMode(CGBlendMode mode) { state().blend = mode; }

// ---- paths

void CGContext::beginPath() { subpaths_.clear(); }

void CGContext::addRect(const CGRect& rect) {
  CGRect r = CGRectStandardize(rect);
  const auto& t = state().ctm;
  subpaths_.push_back({apply(t, r.origin), apply(t, {CGRectGetMaxX(r), r.origin.y}),
                       apply(t, {CGRectGetMaxX(r), CGRectGetMaxY(r)}), apply(t, {r.origin.x, CGRectGetMaxY(r)})});
}

void CGContext::addPath(const UIBezierPath& path) {
  const auto& t = state().ctm;
  // Curves and arcs become short lines: about a device pixel each, at least 8 to a curve.
  const double scale = std::sqrt(std::abs(t.a * t.d - t.b * t.c));
  std::vector<CGPoint>* current = nullptr;
  CGPoint last{};
  auto startAt = [&](CGPoint p) {
    subpaths_.emplace_back();
    current = &subpaths_.back();
    current->push_back(apply(t, p));
  };
  auto lineTo = [&](CGPoint p) {
    if (!current) startAt(last);
    current->push_back(apply(t, p));
  };
  for (const auto& e : path.elements()) {
    switch (e.kind) {
      case UIBezierPath::Element::MoveTo:
        startAt(e.point);
        last = e.point;
        break;
      case UIBezierPath::Element::LineTo:
        lineTo(e.point);
        last = e.point;
        break;
      case UIBezierPath::Element::ArcTo: {
        const double sweep = UIBezierPath::arcSweep(e);
        const double length = sweep * e.radius * scale;
        const int steps = std::clamp(static_cast<int>(std::ceil(length / 0.5)), 8, 4096);
        const double dir = e.clockwise ? 1 : -1;
        for (int i = 0; i <= steps; ++i) {
          const double angle = e.startAngle + dir * sweep * i / steps;
          CGPoint p{e.center.x + e.radius * std::cos(angle), e.center.y + e.radius * std::sin(angle)};
          if (i == 0 && !current) startAt(p);
          else lineTo(p);
          last = p;
        }
        break;
      }
      case UIBezierPath::Element::CurveTo: {
        const CGPoint p0 = last;
        for (int i = 1; i <= 32; ++i) {
          const double u = i / 32.0, v = 1 - u;
          CGPoint p{v * v * v * p0.x + 3 * v * v * u * e.control1.x + 3 * v * u * u * e.control2.x + u * u * u * e.point.x,
                    v * v * v * p0.y + 3 * v * v * u * e.control1.y + 3 * v * u * u * e.control2.y + u * u * u * e.point.y};
          lineTo(p);
        }
        last = e.point;
        break;
      }
      case UIBezierPath::Element::Close:
        if (current && !current->empty()) {
          last = CGPointApplyAffineTransform(current->front(), CGAffineTransformInvert(t));
        }
        current = nullptr;
        break;
    }
  }
}

std::vector<float> CGContext::pathCoverage(bool evenOdd, std::size_t* minRow, std::size_t* maxRow) const {
  std::vector<Edge> edges;
  double top = INFINITY, bottom = -INFINITY;
  for (const auto& sub : subpaths_) {
    if (sub.size() < 2) continue;
    for (std::size_t i = 0; i < sub.size(); ++i) {
      CGPoint a = sub[i], b = sub[(i + 1) % sub.size()];
      if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) return {};
      if (a.y == b.y) continue;
      edges.push_back(a.y < b.y ? Edge{a.x, a.y, b.x, b.y, 1} : Edge{b.x, b.y, a.x, a.y, -1});
      top = std::min({top, a.y, b.y});
      bottom = std::max({bottom, a.y, b.y});
    }
  }
  if (edges.empty() || width_ == 0 || height_ == 0) return {};
  const auto first = static_cast<std::size_t>(std::clamp(std::floor(top), 0.0, static_cast<double>(height_)));
  const auto last = static_cast<std::size_t>(std::clamp(std::ceil(bottom), 0.0, static_cast<double>(height_)));
  if (first >= last) return {};
  std::vector<float> cover(width_ * height_, 0.0f);
  std::vector<int> counts(width_);
  std::vector<std::pair<double, int>> crossings;
  const double step = 1.0 / kSamples;
  const double maxSample = static_cast<double>(width_ * kSamples);
  for (std::size_t row = first; row < last; ++row) {
    std::fill(counts.begin(), counts.end(), 0);
    for (int s = 0; s < kSamples; ++s) {
      const double y = static_cast<double>(row) + (s + 0.5) * step;
      crossings.clear();
      for (const auto& e : edges)
        if (y >= e.y0 && y < e.y1) crossings.emplace_back(e.x0 + (y - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0), e.dir);
      std::sort(crossings.begin(), crossings.end());
      int winding = 0;
      for (std::size_t i = 0; i + 1 < crossings.size(); ++i) {
        winding += evenOdd ? 1 : crossings[i].second;
        const bool inside = evenOdd ? (winding & 1) : winding != 0;
        if (!inside) continue;
        // Samples at x = (k + 0.5) / kSamples inside [x0, x1).
        const double k0 = std::clamp(std::ceil(crossings[i].first * kSamples - 0.5), 0.0, maxSample);
        const double k1 = std::clamp(std::ceil(crossings[i + 1].first * kSamples - 0.5), 0.0, maxSample);
        for (auto k = static_cast<std::size_t>(k0); k < static_cast<std::size_t>(k1); ++k) ++counts[k / kSamples];
      }
    }
    for (std::size_t x = 0; x < width_; ++x)
      cover[row * width_ + x] = static_cast<float>(counts[x]) / (kSamples * kSamples);
  }
  *minRow = first;
  *maxRow = last;
  return cover;
}

void CGContext::blendPixel(std::size_t index, const float src[4], float coverage) {
  if (coverage <= 0) return;
  std::uint8_t* p = &pixels_[index * 4];
  float d[4] = {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
  float out[4];
  switch (state().blend) {
    case kCGBlendModeCopy:
      for (int c = 0; c < 4; ++c) out[c] = src[c] * coverage + d[c] * (1 - coverage);
      break;
    case kCGBlendModeClear:
      for (int c = 0; c < 4; ++c) out[c] = d[c] * (1 - coverage);
      break;
    case kCGBlendModeMultiply: {
      float s[4];
      for (int c = 0; c < 4; ++c) s[c] = src[c] * coverage;
      for (int c = 0; c < 3; ++c) out[c] = s[c] * d[c] + s[c] * (1 - d[3]) + d[c] * (1 - s[3]);
      out[3] = s[3] + d[3] - s[3] * d[3];
      break;
    }
    case kCGBlendModeNormal:
    default:
      for (int c = 0; c < 4; ++c) out[c] = src[c] * coverage + d[c] * (1 - src[3] * coverage);
      break;
  }
  for (int c = 0; c < 4; ++c) p[c] = toByte(out[c]);
  if (opaque_) p[3] = 255;
}

void CGContext::fillCurrentPath(bool evenOdd) {
  std::size_t r0 = 0, r1 = 0;
  auto cover = pathCoverage(evenOdd, &r0, &r1);
  subpaths_.clear();
  if (cover.empty()) return;
  const State& s = state();
  const float alpha = static_cast<float>(s.alpha);
  float src[4];
  for (int c = 0; c < 4; ++c) src[c] = s.fill[c] * alpha;
  for (std::size_t i = r0 * width_; i < r1 * width_; ++i) {
    float cov = cover[i];
    if (s.clip) cov *= (*s.clip)[i];
    blendPixel(i, src, cov);
  }
}

void CGContext::clipCurrentPath(bool evenOdd) {
  std::size_t r0 = 0, r1 = 0;
  auto cover = pathCoverage(evenOdd, &r0, &r1);
  subpaths_.clear();
  if (cover.empty()) cover.assign(width_ * height_, 0.0f);
  if (state().clip)
    for (std::size_t i = 0; i < cover.size(); ++i) cover[i] *= (*state().clip)[i];
  state().clip = std::make_shared<const std::vector<float>>(std::move(cover));
}

void CGContext::fillPath() { fillCurrentPath(false); }
void CGContext::eoFillPath() { fillCurrentPath(true); }
void CGContext::clip() { clipCurrentPath(false); }
void CGContext::eoClip() { clipCurrentPath(true); }

void CGContext::fillRect(const CGRect& rect) {
  beginPath();
  addRect(rect);
  fillPath();
}

void CGContext::clearRect(const CGRect& rect) {
  saveGState();
  setBlendMode(kCGBlendModeClear);
  fillRect(rect);
  restoreGState();
}

void CGContext::clipToRect(const CGRect& rect) {
  beginPath();
  addRect(rect);
  clip();
}

namespace {
// The map from a pixel image's pixel space to user space that drawImage uses: the top row at
// the rectangle's largest y.
CGAffineTransform drawImageMap(const CGRect& rect, const CGImage& image) {
  CGRect r = CGRectStandardize(rect);
  return CGAffineTransformMake(r.size.width / static_cast<double>(image.width()), 0, 0,
                               -r.size.height / static_cast<double>(image.height()), r.origin.x,
                               r.origin.y + r.size.height);
}

// Bilinear sample of premultiplied pixels at pixel-space point (u, v), edges held.
void sample(const CGImage& img, double u, double v, float out[4]) {
  const double fx = std::clamp(u - 0.5, 0.0, static_cast<double>(img.width() - 1));
  const double fy = std::clamp(v - 0.5, 0.0, static_cast<double>(img.height() - 1));
  const auto x0 = static_cast<std::size_t>(fx), y0 = static_cast<std::size_t>(fy);
  const std::size_t x1 = std::min(x0 + 1, img.width() - 1), y1 = std::min(y0 + 1, img.height() - 1);
  const float ax = static_cast<float>(fx - static_cast<double>(x0)), ay = static_cast<float>(fy - static_cast<double>(y0));
  const auto& b = img.premultipliedBytes();
  const std::size_t w = img.width();
  for (int c = 0; c < 4; ++c) {
    const float p00 = b[(y0 * w + x0) * 4 + c], p10 = b[(y0 * w + x1) * 4 + c];
    const float p01 = b[(y1 * w + x0) * 4 + c], p11 = b[(y1 * w + x1) * 4 + c];
    out[c] = ((p00 * (1 - ax) + p10 * ax) * (1 - ay) + (p01 * (1 - ax) + p11 * ax) * ay) / 255.0f;
  }
}

// Calls fn(index, u, v) for every device pixel whose centre falls inside the image.
template <typename F>
void forEachCoveredPixel(std::size_t width, std::size_t height, const CGImage& image, const CGAffineTransform& toDevice,
                         F fn) {
  if (!finite(toDevice) || toDevice.a * toDevice.d - toDevice.b * toDevice.c == 0) return;
  const CGAffineTransform inv = CGAffineTransformInvert(toDevice);
  const double iw = static_cast<double>(image.width()), ih = static_cast<double>(image.height());
  CGRect box = CGRectApplyAffineTransform(CGRectMake(0, 0, iw, ih), toDevice);
  const auto x0 = static_cast<std::size_t>(std::clamp(std::floor(box.origin.x), 0.0, static_cast<double>(width)));
  const auto x1 = static_cast<std::size_t>(std::clamp(std::ceil(CGRectGetMaxX(box)), 0.0, static_cast<double>(width)));
  const auto y0 = static_cast<std::size_t>(std::clamp(std::floor(box.origin.y), 0.0, static_cast<double>(height)));
  const auto y1 = static_cast<std::size_t>(std::clamp(std::ceil(CGRectGetMaxY(box)), 0.0, static_cast<double>(height)));
  for (std::size_t y = y0; y < y1; ++y) {
    for (std::size_t x = x0; x < x1; ++x) {
      CGPoint p = apply(inv, {static_cast<double>(x) + 0.5, static_cast<double>(y) + 0.5});
      if (p.x < 0 || p.y < 0 || p.x >= iw || p.y >= ih) continue;
      fn(y * width + x, p.x, p.y);
    }
  }
}
}  // namespace

void CGContext::drawImage(const CGRect& rect, const CGImageRef& image) {
  if (!image) return;
  drawImageWithTransform(*image, drawImageMap(rect, *image));
}

void CGContext::drawImageWithTransform(const CGImage& image, const CGAffineTransform& pixelToUser) {
  if (pixels_.empty()) return;
  const State& s = state();
  const float alpha = static_cast<float>(s.alpha);
  forEachCoveredPixel(width_, height_, image, CGAffineTransformConcat(pixelToUser, s.ctm),
                      [&](std::size_t index, double u, double v) {
                        float src[4];
                        sample(image, u, v, src);
                        for (float& c : src) c *= alpha;
                        blendPixel(index, src, s.clip ? (*s.clip)[index] : 1.0f);
                      });
}

void CGContext::clipToMask(const CGRect& rect, const CGImageRef& mask) {
  std::vector<float> cover(width_ * height_, 0.0f);
  if (mask && !pixels_.empty()) {
    const CGImage& m = *mask;
    forEachCoveredPixel(width_, height_, m, CGAffineTransformConcat(drawImageMap(rect, m), state().ctm),
                        [&](std::size_t index, double u, double v) {
                          float px[4];
                          sample(m, u, v, px);
                          cover[index] = m.isOpaque() ? (0.299f * px[0] + 0.587f * px[1] + 0.114f * px[2]) : px[3];
                        });
  }
  if (state().clip)
    for (std::size_t i = 0; i < cover.size(); ++i) cover[i] *= (*state().clip)[i];
  state().clip = std::make_shared<const std::vector<float>>(std::move(cover));
}

CGImageRef CGContext::createImage() const {
  if (pixels_.empty()) return nullptr;
  return CGImage::createPremultiplied(width_, height_, pixels_, opaque_);
}

// ---- image contexts

namespace {
struct ContextEntry {
  CGContextRef context;  // null when the size was refused
  CGSize size;
  CGFloat scale = 1;
  bool imageContext = false;
};
thread_local std::vector<ContextEntry> tContexts;
}  // namespace

void UIGraphicsBeginImageContextWithOptions(CGSize size, bool opaque, CGFloat scale) {
  if (!(scale > 0) || !std::isfinite(scale)) scale = UIScreen::mainScreen()->scale();
  auto pixels = [&](CGFloat points) -> double {
    if (!(points > 0) || !std::isfinite(points)) return 0;
    return std::ceil(points * scale - 1e-9);
  };
  const double w = pixels(size.width), h = pixels(size.height);
  ContextEntry e;
  e.size = {std::isfinite(size.width) ? std::max(0.0, size.width) : 0, std::isfinite(size.height) ? std::max(0.0, size.height) : 0};
  e.scale = scale;
  e.imageContext = true;
  const bool empty = w == 0 || h == 0;
  if (empty) {
    e.context = std::make_shared<CGContext>(0, 0, opaque, CGAffineTransformMakeScale(scale, scale));
  } else if (w <= static_cast<double>(CGImage::kMaxSide) && h <= static_cast<double>(CGImage::kMaxSide) &&
             CGImage::sizeIsAllowed(static_cast<std::size_t>(w), static_cast<std::size_t>(h))) {
    e.context = std::make_shared<CGContext>(static_cast<std::size_t>(w), static_cast<std::size_t>(h), opaque,
                                            CGAffineTransformMakeScale(scale, scale));
  }
  tContexts.push_back(std::move(e));
}

void UIGraphicsBeginImageContext(CGSize size) { UIGraphicsBeginImageContextWithOptions(size, false, 1); }

CGContextRef UIGraphicsGetCurrentContext() { return tContexts.empty() ? nullptr : tContexts.back().context; }

std::shared_ptr<UIImage> UIGraphicsGetImageFromCurrentImageContext() {
  if (tContexts.empty() || !tContexts.back().imageContext || !tContexts.back().context) return nullptr;
  const auto& e = tContexts.back();
  auto cg = e.context->createImage();
  if (!cg) return UIImage::imageWithSize(e.size, e.scale);
  return UIImage::imageWithCGImageScaleOrientation(cg, e.scale, UIImageOrientationUp);
}

void UIGraphicsEndImageContext() {
  if (!tContexts.empty() && tContexts.back().imageContext) tContexts.pop_back();
}

void UIGraphicsPushContext(const CGContextRef& context) {
  ContextEntry e;
  e.context = context;
  tContexts.push_back(std::move(e));
}

void UIGraphicsPopContext() {
  if (!tContexts.empty() && !tContexts.back().imageContext) tContexts.pop_back();
}
