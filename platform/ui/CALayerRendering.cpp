#include <algorithm>
#include <cmath>

#include "platform/ui/CAAnimation.h"
#include "platform/ui/CALayer.h"
#include "platform/ui/CGContext.h"
#include "platform/ui/NSValue.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIView.h"

namespace {

// The layer's outline (its bounds, rounded by the corner radius) added to the current path; a
// plain rectangle goes in as one, which keeps any size drawable.
void addOutline(CGContext& ctx, const CGRect& bounds, CGFloat radius) {
  if (radius > 0) ctx.addPath(*UIBezierPath::bezierPathWithRoundedRectCornerRadius(bounds, radius));
  else ctx.addRect(bounds);
}

// The path's subpaths as polylines (curves and arcs as short lines), each with whether it is
// closed.
struct Polyline {
  std::vector<CGPoint> points;
  bool closed = false;
};

std::vector<Polyline> flatten(const UIBezierPath& path) {
  std::vector<Polyline> out;
  CGPoint last{};
  bool open = false;
  auto lineTo = [&](CGPoint p) {
    if (!open) {
      out.push_back({{last}, false});
      open = true;
    }
    out.back().points.push_back(p);
    last = p;
  };
  for (const auto& e : path.elements()) {
    switch (e.kind) {
      case UIBezierPath::Element::MoveTo:
        out.push_back({{e.point}, false});
        open = true;
        last = e.point;
        break;
      case UIBezierPath::Element::LineTo: lineTo(e.point); break;
      case UIBezierPath::Element::ArcTo: {
        const double sweep = UIBezierPath::arcSweep(e), dir = e.clockwise ? 1 : -1;
        const int steps = std::clamp(static_cast<int>(std::ceil(sweep / (M_PI / 90))), 1, 720);
        for (int i = 0; i <= steps; ++i) {
          const double a = e.startAngle + dir * sweep * i / steps;
          const CGPoint p{e.center.x + e.radius * std::cos(a), e.center.y + e.radius * std::sin(a)};
          if (i == 0 && !open) {
            out.push_back({{p}, false});
            open = true;
            last = p;
          } else {
            lineTo(p);
          }
        }
        break;
      }
      case UIBezierPath::Element::CurveTo: {
        const CGPoint p0 = last;
        for (int i = 1; i <= 32; ++i) {
          const double u = i / 32.0, v = 1 - u;
          lineTo({v * v * v * p0.x + 3 * v * v * u * e.control1.x + 3 * v * u * u * e.control2.x + u * u * u * e.point.x,
                  v * v * v * p0.y + 3 * v * v * u * e.control1.y + 3 * v * u * u * e.control2.y + u * u * u * e.point.y});
        }
        break;
      }
      case UIBezierPath::Element::Close:
        if (open && !out.empty()) {
          out.back().closed = true;
          last = out.back().points.front();
        }
        open = false;
        break;
    }
  }
  return out;
}

// The part of the path between the fractions `from` and `to` of its length, as the stroke's
// start and end cut it.
std::shared_ptr<UIBezierPath> trimmed(const UIBezierPath& path, double from, double to) {
  auto lines = flatten(path);
  double total = 0;
  for (auto& l : lines) {
    if (l.closed && l.points.size() > 1) l.points.push_back(l.points.front());
    for (std::size_t i = 1; i < l.points.size(); ++i)
      total += std::hypot(l.points[i].x - l.points[i - 1].x, l.points[i].y - l.points[i - 1].y);
  }
  auto out = UIBezierPath::bezierPath();
  if (!(total > 0)) return out;
  const double a = std::clamp(from, 0.0, 1.0) * total, b = std::clamp(to, 0.0, 1.0) * total;
  double at = 0;
  for (const auto& l : lines) {
    bool drawing = false;
    for (std::size_t i = 1; i < l.points.size(); ++i) {
      const CGPoint p = l.points[i - 1], q = l.points[i];
      const double len = std::hypot(q.x - p.x, q.y - p.y);
      const double s = at, e = at + len;
      at = e;
      if (e <= a || s >= b || len <= 0) continue;
      auto lerp = [&](double d) {
        const double t = std::clamp((d - s) / len, 0.0, 1.0);
        return CGPoint{p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t};
      };
      if (!drawing) {
        out->moveToPoint(lerp(std::max(a, s)));
        drawing = true;
      }
      out->addLineToPoint(lerp(std::min(b, e)));
    }
  }
  return out;
}

CGLineCap capOf(const std::string& cap) {
  if (cap == kCALineCapRound) return kCGLineCapRound;
  if (cap == kCALineCapSquare) return kCGLineCapSquare;
  return kCGLineCapButt;
}

CGLineJoin joinOf(const std::string& join) {
  if (join == kCALineJoinRound) return kCGLineJoinRound;
  if (join == kCALineJoinBevel) return kCGLineJoinBevel;
  return kCGLineJoinMiter;
}

// Where a picture of `size` points goes in the bounds for the view's content mode.
CGRect placeContents(const CGRect& b, CGSize size, UIViewContentMode mode) {
  if (!(size.width > 0) || !(size.height > 0)) return b;
  const CGFloat midX = CGRectGetMidX(b), midY = CGRectGetMidY(b);
  switch (mode) {
    case UIViewContentModeScaleAspectFit:
    case UIViewContentModeScaleAspectFill: {
      const CGFloat sx = b.size.width / size.width, sy = b.size.height / size.height;
      const CGFloat s = mode == UIViewContentModeScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
      const CGFloat w = size.width * s, h = size.height * s;
      return CGRectMake(midX - w / 2, midY - h / 2, w, h);
    }
    case UIViewContentModeCenter: return CGRectMake(midX - size.width / 2, midY - size.height / 2, size.width, size.height);
    case UIViewContentModeTop: return CGRectMake(midX - size.width / 2, b.origin.y, size.width, size.height);
    case UIViewContentModeBottom:
      return CGRectMake(midX - size.width / 2, CGRectGetMaxY(b) - size.height, size.width, size.height);
    case UIViewContentModeLeft: return CGRectMake(b.origin.x, midY - size.height / 2, size.width, size.height);
    case UIViewContentModeRight:
      return CGRectMake(CGRectGetMaxX(b) - size.width, midY - size.height / 2, size.width, size.height);
    default: return b;
  }
}

void drawGradientLayer(const CAGradientLayer& g, CGContext& ctx, const CGRect& b) {
  const auto colors = g.colors();
  if (!colors || colors->count() == 0) return;
  std::vector<std::shared_ptr<UIColor>> list;
  for (std::size_t i = 0; i < colors->count(); ++i) list.push_back(cast<UIColor>(colors->objectAtIndex(i)));
  std::vector<CGFloat> locations;
  if (auto l = g.locations(); l && l->count() == colors->count())
    for (std::size_t i = 0; i < l->count(); ++i) locations.push_back(platform::doubleValue(l->objectAtIndex(i)));
  const CGGradient gradient = CGGradient::make(list, locations);
  auto at = [&](CGPoint unit) { return CGPoint{b.origin.x + unit.x * b.size.width, b.origin.y + unit.y * b.size.height}; };
  ctx.saveGState();
  ctx.clipToRect(b);
  const CGGradientDrawingOptions both = kCGGradientDrawsBeforeStartLocation | kCGGradientDrawsAfterEndLocation;
  if (g.type() == "radial") {
    const CGPoint c = at(g.startPoint()), e = at(g.endPoint());
    ctx.drawRadialGradient(gradient, c, 0, c, std::hypot(e.x - c.x, e.y - c.y), both);
  } else {
    ctx.drawLinearGradient(gradient, at(g.startPoint()), at(g.endPoint()), both);
  }
  ctx.restoreGState();
}

// What the screen shows of a layer now: its model values with every animation that runs on it
// applied where it stands at the platform clock's now, whether explicit or implicit (a view
// block's, a transaction's), of a whole property or of a part of one ("position.x",
// "transform.rotation.z"; a turn held at its end by a forwards fill, as the dial's needle is,
// included).
struct Presented {
  CGRect bounds;
  CGPoint position;
  CGPoint anchor;
  CGAffineTransform transform;
  float opacity = 1;
  std::shared_ptr<UIColor> background;
  CGFloat cornerRadius = 0;
  CGFloat borderWidth = 0;
  std::shared_ptr<UIColor> borderColor;
  CGSize shadowOffset;
  float shadowOpacity = 0;
  std::shared_ptr<UIColor> shadowColor;
  CGFloat shadowRadius = 0;
  // A shape layer's stroke and fill.
  std::shared_ptr<UIColor> strokeColor, fillColor;
  CGFloat lineWidth = 0, strokeStart = 0, strokeEnd = 1;
};

Presented presentedOf(const CALayer& layer) {
  Presented p;
  p.bounds = layer.bounds();
  p.position = layer.position();
  p.anchor = layer.anchorPoint();
  p.transform = layer.transform();
  p.opacity = layer.opacity();
  p.background = layer.backgroundColor();
  p.cornerRadius = layer.cornerRadius();
  p.borderWidth = layer.borderWidth();
  p.borderColor = layer.borderColor();
  p.shadowOffset = layer.shadowOffset();
  p.shadowOpacity = layer.shadowOpacity();
  p.shadowColor = layer.shadowColor();
  p.shadowRadius = layer.shadowRadius();
  const auto* shape = dynamic_cast<const CAShapeLayer*>(&layer);
  if (shape) {
    p.strokeColor = shape->strokeColor();
    p.fillColor = shape->fillColor();
    p.lineWidth = shape->lineWidth();
    p.strokeStart = shape->strokeStart();
    p.strokeEnd = shape->strokeEnd();
  }
  if (layer.animationKeys().empty()) return p;
  // Each value as the animations leave it; a value of the wrong kind (or not a number) keeps the
  // model's.
  auto value = [&](const char* key) { return cast<NSValue>(layer.presentationValueForKeyPath(key)); };
  auto number = [&](const char* key, CGFloat model) {
    const CGFloat v = layer.presentationDoubleForKeyPath(key);
    return std::isfinite(v) ? v : model;
  };
  auto color = [&](const char* key) { return cast<UIColor>(layer.presentationValueForKeyPath(key)); };
  if (auto v = value("bounds")) p.bounds = v->CGRectValue();
  if (auto v = value("position")) p.position = v->CGPointValue();
  if (auto v = value("anchorPoint")) p.anchor = v->CGPointValue();
  if (auto v = value("transform")) p.transform = v->CGAffineTransformValue();
  p.opacity = static_cast<float>(number("opacity", p.opacity));
  p.background = color("backgroundColor");
  p.cornerRadius = number("cornerRadius", p.cornerRadius);
  p.borderWidth = number("borderWidth", p.borderWidth);
  p.borderColor = color("borderColor");
  if (auto v = value("shadowOffset")) p.shadowOffset = v->CGSizeValue();
  p.shadowOpacity = static_cast<float>(number("shadowOpacity", p.shadowOpacity));
  p.shadowColor = color("shadowColor");
  p.shadowRadius = number("shadowRadius", p.shadowRadius);
  if (shape) {
    p.strokeColor = color("strokeColor");
    p.fillColor = color("fillColor");
    p.lineWidth = number("lineWidth", p.lineWidth);
    p.strokeStart = number("strokeStart", p.strokeStart);
    p.strokeEnd = number("strokeEnd", p.strokeEnd);
  }
  return p;
}

void render(const CALayer& layer, CGContext& ctx, bool root);

// What the layer itself shows, then its sublayers and its border (the opacity, shadow and mask
// are applied around this).
void renderBody(const CALayer& layer, const Presented& shown, CGContext& ctx) {
  const CGRect b = shown.bounds;
  UIView* view = layer.delegateView();
  const CGFloat radius = shown.cornerRadius;
  if (layer.masksToBounds()) {
    ctx.beginPath();
    addOutline(ctx, b, radius);
    ctx.clip();
  }
  if (auto bg = shown.background) {
    ctx.saveGState();
    ctx.setFillColorWithColor(bg);
    ctx.beginPath();
    addOutline(ctx, b, radius);
    ctx.fillPath();
    ctx.restoreGState();
  }
  if (auto image = std::dynamic_pointer_cast<UIImage>(layer.contents())) {
    const UIViewContentMode mode = view ? view->contentMode() : UIViewContentModeScaleToFill;
    image->drawInRect(placeContents(b, image->size(), mode));
  }
  if (auto* gradient = dynamic_cast<const CAGradientLayer*>(&layer)) drawGradientLayer(*gradient, ctx, b);
  if (view) {
    // The view's own drawing goes to the current context in the layer's coordinates; its state
    // changes end with it.
    ctx.saveGState();
    view->drawRect(b);
    ctx.restoreGState();
  }
  if (auto* shapeLayer = dynamic_cast<const CAShapeLayer*>(&layer); shapeLayer && shapeLayer->path()) {
    const auto& path = *shapeLayer->path();
    if (auto fill = shown.fillColor) {
      ctx.saveGState();
      ctx.setFillColorWithColor(fill);
      ctx.beginPath();
      ctx.addPath(path);
      ctx.fillPath();
      ctx.restoreGState();
    }
    const CGFloat start = shown.strokeStart, end = shown.strokeEnd;
    if (auto stroke = shown.strokeColor; stroke && shown.lineWidth > 0 && end > start) {
      ctx.saveGState();
      ctx.setStrokeColorWithColor(stroke);
      ctx.setLineWidth(shown.lineWidth);
      ctx.setLineCap(capOf(shapeLayer->lineCap()));
      ctx.setLineJoin(joinOf(shapeLayer->lineJoin()));
      ctx.beginPath();
      if (start <= 0 && end >= 1) ctx.addPath(path);
      else ctx.addPath(*trimmed(path, start, end));
      ctx.strokePath();
      ctx.restoreGState();
    }
  }
  for (const auto& sub : layer.sublayers())
    if (sub) render(*sub, ctx, false);
  if (view) {
    ctx.saveGState();
    view->drawAboveSubviews(b);
    ctx.restoreGState();
  }
  if (shown.borderWidth > 0 && shown.borderColor) {
    const CGFloat w = shown.borderWidth;
    ctx.saveGState();
    ctx.setFillColorWithColor(shown.borderColor);
    ctx.beginPath();
    addOutline(ctx, b, radius);
    addOutline(ctx, CGRectInset(b, w, w), std::max<CGFloat>(0, radius - w));
    ctx.eoFillPath();
    ctx.restoreGState();
  }
}

void render(const CALayer& layer, CGContext& ctx, bool root) {
  if (layer.isHidden()) return;
  const Presented shown = presentedOf(layer);
  if (!(shown.opacity > 0)) return;
  ctx.saveGState();
  const CGRect b = shown.bounds;
  if (!root) {
    // Sublayer coordinates to the superlayer's: around the anchor point, through the transform,
    // to the position.
    const CGPoint p = shown.position, a = shown.anchor;
    ctx.translateCTM(p.x, p.y);
    ctx.concatCTM(shown.transform);
    ctx.translateCTM(-(b.origin.x + a.x * b.size.width), -(b.origin.y + a.y * b.size.height));
  }
  if (auto mask = layer.mask()) {
    // The mask lets through what it draws (its alpha), in its place in this layer.
    ctx.clipToDrawnMask([&](CGContext& c) { render(*mask, c, false); });
  }
  const bool shadow = shown.shadowOpacity > 0;
  if (shadow) {
    auto color = shown.shadowColor ? shown.shadowColor : UIColor::blackColor();
    ctx.setShadowWithColor(shown.shadowOffset, shown.shadowRadius,
                           color->colorWithAlphaComponent(color->alphaComponent() * std::min(1.0f, shown.shadowOpacity)));
  }
  // A see-through layer with more than one thing to show is composed first, then faded as one.
  const bool group = shadow || (shown.opacity < 1 && (!layer.sublayers().empty() || layer.delegateView()));
  ctx.setAlpha(ctx.alpha() * shown.opacity);
  if (group) {
    ctx.beginTransparencyLayer();
    renderBody(layer, shown, ctx);
    ctx.endTransparencyLayer();
  } else {
    renderBody(layer, shown, ctx);
  }
  ctx.restoreGState();
}
}  // namespace

void CALayer::renderInContext(CGContext& context) const {
  // UIImage drawing goes to the current context.
  auto shared = std::shared_ptr<CGContext>(&context, [](CGContext*) {});
  UIGraphicsPushContext(shared);
  render(*this, context, true);
  UIGraphicsPopContext();
}

void CALayer::renderInContextAsSublayer(CGContext& context) const {
  auto shared = std::shared_ptr<CGContext>(&context, [](CGContext*) {});
  UIGraphicsPushContext(shared);
  render(*this, context, false);
  UIGraphicsPopContext();
}
