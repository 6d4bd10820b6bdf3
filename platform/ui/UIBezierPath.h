#pragma once
// A path of lines, arcs and curves. Headless: a path is kept as its elements, which tests and
// shape layers read; nothing is rasterised.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Values.h"
#include "platform/ui/UIGeometry.h"

enum UIRectCorner : std::uint64_t {
  UIRectCornerTopLeft = 1 << 0,
  UIRectCornerTopRight = 1 << 1,
  UIRectCornerBottomLeft = 1 << 2,
  UIRectCornerBottomRight = 1 << 3,
  UIRectCornerAllCorners = ~0ull,
};

class UIBezierPath : public NSObject {
  VELNORIA_OBJECT(UIBezierPath, NSObject)
 public:
  struct Element {
    enum Kind { MoveTo, LineTo, ArcTo, CurveTo, Close } kind = MoveTo;
    CGPoint point;  // MoveTo, LineTo, CurveTo: the end point
    // ArcTo: centre, radius, angles (radians, clockwise on the screen from 3 o'clock) and direction
    CGPoint center;
    CGFloat radius = 0, startAngle = 0, endAngle = 0;
    bool clockwise = true;
    CGPoint control1, control2;  // CurveTo
    bool operator==(const Element&) const = default;
  };

  static std::shared_ptr<UIBezierPath> bezierPath();
  static std::shared_ptr<UIBezierPath> bezierPathWithRect(const CGRect& rect);
  static std::shared_ptr<UIBezierPath> bezierPathWithOvalInRect(const CGRect& rect);
  static std::shared_ptr<UIBezierPath> bezierPathWithRoundedRectCornerRadius(const CGRect& rect, CGFloat radius);
  // Rounds only the corners in the set, each with radii (clamped to half the rectangle's sides).
  static std::shared_ptr<UIBezierPath> bezierPathWithRoundedRectByRoundingCornersCornerRadii(const CGRect& rect,
                                                                                          std::uint64_t corners,
                                                                                          CGSize radii);
  static std::shared_ptr<UIBezierPath> bezierPathWithArcCenterRadiusStartAngleEndAngleClockwise(
      CGPoint center, CGFloat radius, CGFloat startAngle, CGFloat endAngle, bool clockwise);

  void moveToPoint(CGPoint p);
  void addLineToPoint(CGPoint p);
  void addArcWithCenterRadiusStartAngleEndAngleClockwise(CGPoint center, CGFloat radius, CGFloat startAngle,
                                                         CGFloat endAngle, bool clockwise);
  void addCurveToPointControlPoint1ControlPoint2(CGPoint end, CGPoint control1, CGPoint control2);
  void closePath();
  void removeAllPoints();
  void appendPath(const UIBezierPath& other);

  const std::vector<Element>& elements() const { return elements_; }
  bool isEmpty() const { return elements_.empty(); }
  CGPoint currentPoint() const { return current_; }
  // The box around every point the path passes (arcs exactly, curves by their control points).
  CGRect bounds() const;
  CGFloat lineWidth() const { return lineWidth_; }
  void setLineWidth(CGFloat w) { lineWidth_ = w; }
  // The path as a shape layer takes it (a copy).
  std::shared_ptr<UIBezierPath> CGPath() const;

  // The angle an arc sweeps, in radians (0 to 2π), in its own direction.
  static CGFloat arcSweep(const Element& arc);

  bool isEqual(const NSObject* other) const override;
  // One element after the other: "M(0, 0) L(10, 0) A((5, 5), r 5, -1.5708 -> 4.71239, cw) Z".
  std::string description() const override;

 private:
  std::vector<Element> elements_;
  CGPoint current_;
  CGPoint subpathStart_;
  CGFloat lineWidth_ = 1;
};
