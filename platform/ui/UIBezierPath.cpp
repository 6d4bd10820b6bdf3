/*
 * Builds paths as a list of elements and answers questions about them: their box, their equality
 * and their text. The factories start from an empty path and go through the same move, line, arc,
 * curve and close methods that callers use. Those methods append an element and keep two points up
 * to date: the current point and the start of the subpath, to which closing returns. Arcs are
 * stored by centre and angles, not as curves, so their sweep and extreme points are worked out
 * when the box is asked for.
 */
#include "platform/ui/UIBezierPath.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kTwoPi = 2 * M_PI;

// With y growing downwards, a growing angle turns clockwise on the screen: angle 0 is the
// rightmost point and π/2 the lowest, {c.x, c.y + r}.
CGPoint pointOnArc(CGPoint c, CGFloat r, CGFloat angle) { return {c.x + r * std::cos(angle), c.y + r * std::sin(angle)}; }
}  // namespace

std::shared_ptr<UIBezierPath> UIBezierPath::bezierPath() { return std::make_shared<UIBezierPath>(); }

std::shared_ptr<UIBezierPath> UIBezierPath::bezierPathWithRect(const CGRect& rect) {
  CGRect r = CGRectStandardize(rect);
  auto p = bezierPath();
  p->moveToPoint(r.origin);
  p->addLineToPoint({CGRectGetMaxX(r), r.origin.y});
  p->addLineToPoint({CGRectGetMaxX(r), CGRectGetMaxY(r)});
  p->addLineToPoint({r.origin.x, CGRectGetMaxY(r)});
  p->closePath();
  return p;
}

// Goes clockwise from the rightmost point in four quarter curves, with control points at k times
// the half side from the axes. For a 100 by 50 rectangle at the origin, the first curve runs from
// (100, 25) to (50, 50) with controls near (100, 38.8) and (77.6, 50).
std::shared_ptr<UIBezierPath> UIBezierPath::bezierPathWithOvalInRect(const CGRect& rect) {
  CGRect r = CGRectStandardize(rect);
  auto p = bezierPath();
  // A circle when the rectangle is square; an ellipse is kept as four curves.
  const CGFloat k = 0.5522847498;
  CGFloat cx = CGRectGetMidX(r), cy = CGRectGetMidY(r), rx = r.size.width / 2, ry = r.size.height / 2;
  p->moveToPoint({cx + rx, cy});
  p->addCurveToPointControlPoint1ControlPoint2({cx, cy + ry}, {cx + rx, cy + k * ry}, {cx + k * rx, cy + ry});
  p->addCurveToPointControlPoint1ControlPoint2({cx - rx, cy}, {cx - k * rx, cy + ry}, {cx - rx, cy + k * ry});
  p->addCurveToPointControlPoint1ControlPoint2({cx, cy - ry}, {cx - rx, cy - k * ry}, {cx - k * rx, cy - ry});
  p->addCurveToPointControlPoint1ControlPoint2({cx + rx, cy}, {cx + k * rx, cy - ry}, {cx + rx, cy - k * ry});
  p->closePath();
  return p;
}

std::shared_ptr<UIBezierPath> UIBezierPath::bezierPathWithRoundedRectCornerRadius(const CGRect& rect, CGFloat radius) {
  return bezierPathWithRoundedRectByRoundingCornersCornerRadii(rect, UIRectCornerAllCorners, {radius, radius});
}

std::shared_ptr<UIBezierPath> UIBezierPath::bezierPathWithRoundedRectByRoundingCornersCornerRadii(const CGRect& rect,
                                                                                               std::uint64_t corners,
                                                                                               CGSize radii) {
  CGRect r = CGRectStandardize(rect);
  // One radius serves all chosen corners: the smallest of both radii and half of each side, and
  // never below 0. A 100 by 20 rectangle with radii 15 gets 10, so arcs on the same side can meet
  // but not overlap.
  CGFloat rad = std::max<CGFloat>(0, std::min({radii.width, radii.height, r.size.width / 2, r.size.height / 2}));
  auto radiusFor = [&](std::uint64_t corner) { return (corners & corner) ? rad : 0.0; };
  const CGFloat minX = r.origin.x, minY = r.origin.y, maxX = CGRectGetMaxX(r), maxY = CGRectGetMaxY(r);
  const CGFloat tl = radiusFor(UIRectCornerTopLeft), tr = radiusFor(UIRectCornerTopRight),
                br = radiusFor(UIRectCornerBottomRight), bl = radiusFor(UIRectCornerBottomLeft);
  auto p = bezierPath();
  // The outline runs clockwise, and each line ends where the next arc starts, because adding an
  // arc adds no joining line. For the 100 by 20 example with radius 10, the top line runs from
  // (10, 0) to (90, 0), and the arc around (90, 10) goes on to (100, 10). A corner with radius 0
  // has no arc; its two lines meet in the corner.
  p->moveToPoint({minX + tl, minY});
  p->addLineToPoint({maxX - tr, minY});
  if (tr > 0) p->addArcWithCenterRadiusStartAngleEndAngleClockwise({maxX - tr, minY + tr}, tr, -M_PI / 2, 0, true);
  p->addLineToPoint({maxX, maxY - br});
  if (br > 0) p->addArcWithCenterRadiusStartAngleEndAngleClockwise({maxX - br, maxY - br}, br, 0, M_PI / 2, true);
  p->addLineToPoint({minX + bl, maxY});
  if (bl > 0) p->addArcWithCenterRadiusStartAngleEndAngleClockwise({minX + bl, maxY - bl}, bl, M_PI / 2, M_PI, true);
  p->addLineToPoint({minX, minY + tl});
  if (tl > 0) p->addArcWithCenterRadiusStartAngleEndAngleClockwise({minX + tl, minY + tl}, tl, M_PI, 1.5 * M_PI, true);
  p->closePath();
  return p;
}

std::shared_ptr<UIBezierPath> UIBezierPath::bezierPathWithArcCenterRadiusStartAngleEndAngleClockwise(
    CGPoint center, CGFloat radius, CGFloat startAngle, CGFloat endAngle, bool clockwise) {
  auto p = bezierPath();
  p->addArcWithCenterRadiusStartAngleEndAngleClockwise(center, radius, startAngle, endAngle, clockwise);
  return p;
}

void UIBezierPath::moveToPoint(CGPoint p) {
  Element e;
  e.kind = Element::MoveTo;
  e.point = p;
  elements_.push_back(e);
  // Only a move sets both points; lines and curves change the current point alone, so closePath
  // can still find the start.
  current_ = subpathStart_ = p;
}

void UIBezierPath::addLineToPoint(CGPoint p) {
  Element e;
  e.kind = Element::LineTo;
  e.point = p;
  elements_.push_back(e);
  current_ = p;
}

void UIBezierPath::addArcWithCenterRadiusStartAngleEndAngleClockwise(CGPoint center, CGFloat radius,
                                                                     CGFloat startAngle, CGFloat endAngle,
                                                                     bool clockwise) {
  Element e;
  e.kind = Element::ArcTo;
  e.center = center;
  e.radius = std::fabs(radius);
  e.startAngle = startAngle;
  e.endAngle = endAngle;
  e.clockwise = clockwise;
  // The end point is stored with the arc, so currentPoint and appendPath can treat it like the end
  // of a line.
  e.point = pointOnArc(center, e.radius, endAngle);
  // An arc that opens a path also starts its subpath, so closing goes back to the arc's first
  // point. After a move, the point moved to remains the start.
  if (elements_.empty()) subpathStart_ = pointOnArc(center, e.radius, startAngle);
  elements_.push_back(e);
  current_ = e.point;
}

void UIBezierPath::addCurveToPointControlPoint1ControlPoint2(CGPoint end, CGPoint control1, CGPoint control2) {
  Element e;
  e.kind = Element::CurveTo;
  e.point = end;
  e.control1 = control1;
  e.control2 = control2;
  elements_.push_back(e);
  current_ = end;
}

void UIBezierPath::closePath() {
  Element e;
  e.kind = Element::Close;
  // Close carries the point it returns to, which bounds and appendPath read from it.
  e.point = subpathStart_;
  elements_.push_back(e);
  current_ = subpathStart_;
}

void UIBezierPath::removeAllPoints() {
  elements_.clear();
  // The line width is kept; only the geometry is reset.
  current_ = subpathStart_ = CGPointZero;
}

void UIBezierPath::appendPath(const UIBezierPath& other) {
  std::vector<Element> copy = other.elements_;  // `other` may be this path
  // A vector may not insert a range of its own elements, hence the copy when a path is appended to
  // itself.
  elements_.insert(elements_.end(), copy.begin(), copy.end());
  if (!copy.empty()) current_ = copy.back().point;
}

// Clockwise from -π/2 to 0 gives π/2. Clockwise from 0 to -π/2 has the difference -π/2, which is
// brought up by a full turn to 3π/2. Differences of a full turn or more are cut to 2π, and equal
// angles give 0.
CGFloat UIBezierPath::arcSweep(const Element& arc) {
  double d = arc.clockwise ? arc.endAngle - arc.startAngle : arc.startAngle - arc.endAngle;
  if (d >= kTwoPi) return kTwoPi;
  if (d < 0) {
    d = std::fmod(d, kTwoPi);
    if (d < 0) d += kTwoPi;
  }
  return d;
}

CGRect UIBezierPath::bounds() const {
  bool any = false;
  CGFloat minX = 0, minY = 0, maxX = 0, maxY = 0;
  auto add = [&](CGPoint p) {
    // The first point sets the box; starting from zeros would wrongly draw the origin into it.
    if (!any) {
      minX = maxX = p.x;
      minY = maxY = p.y;
      any = true;
      return;
    }
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  };
  for (const Element& e : elements_) {
    switch (e.kind) {
      case Element::MoveTo:
      case Element::LineTo:
      case Element::Close:
        add(e.point);
        break;
      case Element::CurveTo:
        // A curve of this kind stays within the hull of its end and control points, so the box
        // holds it but may be larger than the curve.
        add(e.control1);
        add(e.control2);
        add(e.point);
        break;
      case Element::ArcTo: {
        add(pointOnArc(e.center, e.radius, e.startAngle));
        add(e.point);
        // The arc's extreme points at the quarter angles it passes.
        const double sweep = arcSweep(e);
        // A quarter angle counts when its distance from the start, measured in the arc's direction
        // and reduced to one turn, is within the sweep. Clockwise from -π/4 to π/4 sweeps π/2:
        // angle 0 lies π/4 along and adds the rightmost point, while π/2 lies 3π/4 along and is
        // left out. Angles a full turn apart repeat the same point, which doesn't change the box.
        for (int q = -8; q <= 8; ++q) {
          double a = q * M_PI / 2;
          double along = e.clockwise ? a - e.startAngle : e.startAngle - a;
          along = std::fmod(along, kTwoPi);
          if (along < 0) along += kTwoPi;
          if (along <= sweep) add(pointOnArc(e.center, e.radius, a));
        }
        break;
      }
    }
  }
  return any ? CGRectMake(minX, minY, maxX - minX, maxY - minY) : CGRectZero;
}

std::shared_ptr<UIBezierPath> UIBezierPath::CGPath() const {
  auto p = std::make_shared<UIBezierPath>();
  p->elements_ = elements_;
  p->current_ = current_;
  p->subpathStart_ = subpathStart_;
  p->lineWidth_ = lineWidth_;
  return p;
}

// Compares the elements exactly, with no tolerance; line width plays no part. Null or an object of
// another class is unequal.
bool UIBezierPath::isEqual(const NSObject* other) const {
  auto* o = dynamic_cast<const UIBezierPath*>(other);
  return o && o->elements_ == elements_;
}

std::string UIBezierPath::description() const {
  std::string out;
  auto pt = [](CGPoint p) { return "(" + CGFloatDescription(p.x) + ", " + CGFloatDescription(p.y) + ")"; };
  for (const Element& e : elements_) {
    if (!out.empty()) out += " ";
    switch (e.kind) {
      case Element::MoveTo: out += "M" + pt(e.point); break;
      case Element::LineTo: out += "L" + pt(e.point); break;
      case Element::CurveTo: out += "C" + pt(e.control1) + pt(e.control2) + pt(e.point); break;
      case Element::Close: out += "Z"; break;
      case Element::ArcTo:
        out += "A(" + pt(e.center) + ", r " + CGFloatDescription(e.radius) + ", " + CGFloatDescription(e.startAngle) +
               " -> " + CGFloatDescription(e.endAngle) + (e.clockwise ? ", cw)" : ", ccw)");
        break;
    }
  }
  return out;
}
