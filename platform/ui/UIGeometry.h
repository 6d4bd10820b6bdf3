#pragma once
// Geometry of the interface framework: points, sizes, rectangles, edge insets and affine
// transforms, in points (doubles), with the y axis pointing down as on the handset's screen.
#include <string>

using CGFloat = double;

struct CGPoint {
  CGFloat x = 0;
  CGFloat y = 0;
  bool operator==(const CGPoint&) const = default;
};

struct CGSize {
  CGFloat width = 0;
  CGFloat height = 0;
  bool operator==(const CGSize&) const = default;
};

struct CGRect {
  CGPoint origin;
  CGSize size;
  bool operator==(const CGRect&) const = default;
};

struct UIEdgeInsets {
  CGFloat top = 0;
  CGFloat left = 0;
  CGFloat bottom = 0;
  CGFloat right = 0;
  bool operator==(const UIEdgeInsets&) const = default;
};

// [a b 0; c d 0; tx ty 1]: a point (x, y) maps to (a x + c y + tx, b x + d y + ty).
struct CGAffineTransform {
  CGFloat a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  bool operator==(const CGAffineTransform&) const = default;
};

inline CGPoint CGPointMake(CGFloat x, CGFloat y) { return {x, y}; }
inline CGSize CGSizeMake(CGFloat w, CGFloat h) { return {w, h}; }
inline CGRect CGRectMake(CGFloat x, CGFloat y, CGFloat w, CGFloat h) { return {{x, y}, {w, h}}; }
inline UIEdgeInsets UIEdgeInsetsMake(CGFloat top, CGFloat left, CGFloat bottom, CGFloat right) {
  return {top, left, bottom, right};
}
inline constexpr CGPoint CGPointZero{};
inline constexpr CGSize CGSizeZero{};
inline constexpr CGRect CGRectZero{};
inline constexpr UIEdgeInsets UIEdgeInsetsZero{};
inline constexpr CGAffineTransform CGAffineTransformIdentity{};

// Rectangle readings work on the standardised rectangle (a negative size counts from the
// other edge), as the platform's do.
CGRect CGRectStandardize(const CGRect& r);
CGFloat CGRectGetMinX(const CGRect& r);
CGFloat CGRectGetMinY(const CGRect& r);
CGFloat CGRectGetMaxX(const CGRect& r);
CGFloat CGRectGetMaxY(const CGRect& r);
CGFloat CGRectGetMidX(const CGRect& r);
CGFloat CGRectGetMidY(const CGRect& r);
CGFloat CGRectGetWidth(const CGRect& r);
CGFloat CGRectGetHeight(const CGRect& r);
bool CGRectIsEmpty(const CGRect& r);
bool CGRectEqualToRect(const CGRect& a, const CGRect& b);
// True when the point lies inside (the right and bottom edges are outside).
bool CGRectContainsPoint(const CGRect& r, CGPoint p);
bool CGRectContainsRect(const CGRect& outer, const CGRect& inner);
bool CGRectIntersectsRect(const CGRect& a, const CGRect& b);
CGRect CGRectUnion(const CGRect& a, const CGRect& b);
CGRect CGRectOffset(const CGRect& r, CGFloat dx, CGFloat dy);
CGRect CGRectInset(const CGRect& r, CGFloat dx, CGFloat dy);
// The smallest rectangle with whole-number origin and size that contains the rectangle.
CGRect CGRectIntegral(const CGRect& r);
CGRect UIEdgeInsetsInsetRect(const CGRect& r, const UIEdgeInsets& insets);

CGAffineTransform CGAffineTransformMake(CGFloat a, CGFloat b, CGFloat c, CGFloat d, CGFloat tx, CGFloat ty);
CGAffineTransform CGAffineTransformMakeTranslation(CGFloat tx, CGFloat ty);
CGAffineTransform CGAffineTransformMakeScale(CGFloat sx, CGFloat sy);
// Rotation by `angle` radians; positive angles turn clockwise on the screen (y points down).
CGAffineTransform CGAffineTransformMakeRotation(CGFloat angle);
// t1 then t2.
CGAffineTransform CGAffineTransformConcat(const CGAffineTransform& t1, const CGAffineTransform& t2);
// The transform after a translation / scale / rotation applied first (the platform's order).
CGAffineTransform CGAffineTransformTranslate(const CGAffineTransform& t, CGFloat tx, CGFloat ty);
CGAffineTransform CGAffineTransformScale(const CGAffineTransform& t, CGFloat sx, CGFloat sy);
CGAffineTransform CGAffineTransformRotate(const CGAffineTransform& t, CGFloat angle);
CGAffineTransform CGAffineTransformInvert(const CGAffineTransform& t);  // a singular transform is returned unchanged
bool CGAffineTransformIsIdentity(const CGAffineTransform& t);
bool CGAffineTransformEqualToTransform(const CGAffineTransform& a, const CGAffineTransform& b);
CGPoint CGPointApplyAffineTransform(CGPoint p, const CGAffineTransform& t);
CGSize CGSizeApplyAffineTransform(CGSize s, const CGAffineTransform& t);
// The bounding box of the transformed rectangle.
CGRect CGRectApplyAffineTransform(const CGRect& r, const CGAffineTransform& t);
// The rotation angle of a transform, in radians (atan2(b, a)).
CGFloat CGAffineTransformGetRotation(const CGAffineTransform& t);

// The platform's texts for geometry: "{1, 2}", "{{0, 0}, {320, 480}}", "[1, 0, 0, 1, 0, 0]".
std::string NSStringFromCGPoint(CGPoint p);
std::string NSStringFromCGSize(CGSize s);
std::string NSStringFromCGRect(const CGRect& r);
std::string NSStringFromUIEdgeInsets(const UIEdgeInsets& i);
std::string NSStringFromCGAffineTransform(const CGAffineTransform& t);
// The size a text "{w, h}" names; zero for a text that names none.
CGSize CGSizeFromString(const std::string& text);
// A number as the platform prints geometry: shortest form, no trailing zeros ("12.5", "320").
std::string CGFloatDescription(CGFloat v);
// A number as the descriptions of views and layers show it: rounded to 1/1000 (of a point),
// trailing zeros dropped ("208" for 207.99999237060547, "53.333", "0.8"), never "-0". Values
// computed in single precision or by divisions print as they were meant.
std::string CGFloatRoundedDescription(CGFloat v);
// "{x, y}", "{w, h}" and "[a, b, c, d, tx, ty]" of rounded numbers.
std::string CGPointRoundedDescription(CGPoint p);
std::string CGSizeRoundedDescription(CGSize s);
std::string CGAffineTransformRoundedDescription(const CGAffineTransform& t);
