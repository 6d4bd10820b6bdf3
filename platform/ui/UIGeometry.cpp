/*
 * Does the arithmetic on rectangles and affine transforms, and turns geometry into text and back.
 * Most rectangle functions first pass their input through CGRectStandardize, so the maths after it
 * can rely on non-negative sizes. Transforms come from the Make functions and are combined by
 * CGAffineTransformConcat, where argument order decides which one acts first. The texts for
 * composite values are assembled from CGFloatDescription, which keeps the full value, or
 * CGFloatRoundedDescription, which keeps three decimals. No state is shared between calls.
 */
#include "platform/ui/UIGeometry.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

// Keeps the covered area and moves the origin to its top left corner: x 10 with width -4 becomes x
// 6 with width 4. The origin must move before the sign is flipped, because the shift uses the
// negative width.
CGRect CGRectStandardize(const CGRect& r) {
  CGRect s = r;
  if (s.size.width < 0) {
    s.origin.x += s.size.width;
    s.size.width = -s.size.width;
  }
  if (s.size.height < 0) {
    s.origin.y += s.size.height;
    s.size.height = -s.size.height;
  }
  return s;
}

CGFloat CGRectGetMinX(const CGRect& r) { return CGRectStandardize(r).origin.x; }
CGFloat CGRectGetMinY(const CGRect& r) { return CGRectStandardize(r).origin.y; }
CGFloat CGRectGetMaxX(const CGRect& r) {
  CGRect s = CGRectStandardize(r);
  return s.origin.x + s.size.width;
}
CGFloat CGRectGetMaxY(const CGRect& r) {
  CGRect s = CGRectStandardize(r);
  return s.origin.y + s.size.height;
}
CGFloat CGRectGetMidX(const CGRect& r) {
  CGRect s = CGRectStandardize(r);
  return s.origin.x + s.size.width / 2;
}
CGFloat CGRectGetMidY(const CGRect& r) {
  CGRect s = CGRectStandardize(r);
  return s.origin.y + s.size.height / 2;
}
CGFloat CGRectGetWidth(const CGRect& r) { return std::fabs(r.size.width); }
CGFloat CGRectGetHeight(const CGRect& r) { return std::fabs(r.size.height); }
// Tests the raw size for exact zero, so a negative width is not empty: it still covers an area
// once standardised.
bool CGRectIsEmpty(const CGRect& r) { return r.size.width == 0 || r.size.height == 0; }
bool CGRectEqualToRect(const CGRect& a, const CGRect& b) { return CGRectStandardize(a) == CGRectStandardize(b); }

bool CGRectContainsPoint(const CGRect& r, CGPoint p) {
  CGRect s = CGRectStandardize(r);
  // The half-open test gives a border shared by two neighbouring rectangles to just one of them,
  // and means an empty rectangle contains no point.
  return p.x >= s.origin.x && p.x < s.origin.x + s.size.width && p.y >= s.origin.y &&
         p.y < s.origin.y + s.size.height;
}

bool CGRectContainsRect(const CGRect& outer, const CGRect& inner) {
  CGRect o = CGRectStandardize(outer), i = CGRectStandardize(inner);
  // Edges are inclusive here, unlike in CGRectContainsPoint, so a rectangle contains itself.
  return i.origin.x >= o.origin.x && i.origin.y >= o.origin.y && CGRectGetMaxX(i) <= CGRectGetMaxX(o) &&
         CGRectGetMaxY(i) <= CGRectGetMaxY(o);
}

bool CGRectIntersectsRect(const CGRect& a, const CGRect& b) {
  CGRect x = CGRectStandardize(a), y = CGRectStandardize(b);
  if (CGRectIsEmpty(x) || CGRectIsEmpty(y)) return false;
  // Strict comparisons: rectangles that merely touch do not intersect. With x 0 to 10 and x 10 to
  // 20, the test 10 < 10 fails.
  return x.origin.x < CGRectGetMaxX(y) && y.origin.x < CGRectGetMaxX(x) && x.origin.y < CGRectGetMaxY(y) &&
         y.origin.y < CGRectGetMaxY(x);
}

// Empty rectangles are not skipped: joining {{5, 5}, {10, 10}} with CGRectZero stretches the
// result to {{0, 0}, {15, 15}}.
CGRect CGRectUnion(const CGRect& a, const CGRect& b) {
  CGRect x = CGRectStandardize(a), y = CGRectStandardize(b);
  CGFloat minX = std::min(x.origin.x, y.origin.x), minY = std::min(x.origin.y, y.origin.y);
  CGFloat maxX = std::max(CGRectGetMaxX(x), CGRectGetMaxX(y)), maxY = std::max(CGRectGetMaxY(x), CGRectGetMaxY(y));
  return CGRectMake(minX, minY, maxX - minX, maxY - minY);
}

CGRect CGRectOffset(const CGRect& r, CGFloat dx, CGFloat dy) {
  CGRect s = CGRectStandardize(r);
  s.origin.x += dx;
  s.origin.y += dy;
  return s;
}

CGRect CGRectInset(const CGRect& r, CGFloat dx, CGFloat dy) {
  CGRect s = CGRectStandardize(r);
  s.origin.x += dx;
  s.origin.y += dy;
  s.size.width -= 2 * dx;
  s.size.height -= 2 * dy;
  // An inset that eats more than the size drops the origin too. For {{0, 0}, {10, 10}}, an inset
  // of 5 leaves {{5, 5}, {0, 0}}, while 6 gives CGRectZero. Negative insets enlarge the rectangle.
  if (s.size.width < 0 || s.size.height < 0) return CGRectZero;
  return s;
}

CGRect CGRectIntegral(const CGRect& r) {
  CGRect s = CGRectStandardize(r);
  if (CGRectIsEmpty(s)) return s;
  // Rounds the edges outwards, not the size: x 0.5 with width 10 spans 0.5 to 10.5, so it becomes
  // 0 to 11, width 11.
  CGFloat minX = std::floor(s.origin.x), minY = std::floor(s.origin.y);
  CGFloat maxX = std::ceil(s.origin.x + s.size.width), maxY = std::ceil(s.origin.y + s.size.height);
  return CGRectMake(minX, minY, maxX - minX, maxY - minY);
}

// Works on the raw rectangle and does not clamp: width 10 with left 8 and right 8 gives width -6.
CGRect UIEdgeInsetsInsetRect(const CGRect& r, const UIEdgeInsets& i) {
  return CGRectMake(r.origin.x + i.left, r.origin.y + i.top, r.size.width - i.left - i.right,
                    r.size.height - i.top - i.bottom);
}

CGAffineTransform CGAffineTransformMake(CGFloat a, CGFloat b, CGFloat c, CGFloat d, CGFloat tx, CGFloat ty) {
  return {a, b, c, d, tx, ty};
}
CGAffineTransform CGAffineTransformMakeTranslation(CGFloat tx, CGFloat ty) { return {1, 0, 0, 1, tx, ty}; }
CGAffineTransform CGAffineTransformMakeScale(CGFloat sx, CGFloat sy) { return {sx, 0, 0, sy, 0, 0}; }
CGAffineTransform CGAffineTransformMakeRotation(CGFloat angle) {
  CGFloat c = std::cos(angle), s = std::sin(angle);
  return {c, s, -s, c, 0, 0};
}

// Points are row vectors, so the product t1 * t2 applies t1 first. Scaling by 2 and then moving by
// 10 takes x 3 to 16; the opposite order takes it to 26.
CGAffineTransform CGAffineTransformConcat(const CGAffineTransform& t1, const CGAffineTransform& t2) {
  return {t1.a * t2.a + t1.b * t2.c,           t1.a * t2.b + t1.b * t2.d,
          t1.c * t2.a + t1.d * t2.c,           t1.c * t2.b + t1.d * t2.d,
          t1.tx * t2.a + t1.ty * t2.c + t2.tx, t1.tx * t2.b + t1.ty * t2.d + t2.ty};
}

// Passing the new step as t1 makes it act in the coordinates before t: translating a scale of 2 by
// 10 yields tx 20. Scale and Rotate below rely on the same order.
CGAffineTransform CGAffineTransformTranslate(const CGAffineTransform& t, CGFloat tx, CGFloat ty) {
  return CGAffineTransformConcat(CGAffineTransformMakeTranslation(tx, ty), t);
}
CGAffineTransform CGAffineTransformScale(const CGAffineTransform& t, CGFloat sx, CGFloat sy) {
  return CGAffineTransformConcat(CGAffineTransformMakeScale(sx, sy), t);
}
CGAffineTransform CGAffineTransformRotate(const CGAffineTransform& t, CGFloat angle) {
  return CGAffineTransformConcat(CGAffineTransformMakeRotation(angle), t);
}

CGAffineTransform CGAffineTransformInvert(const CGAffineTransform& t) {
  CGFloat det = t.a * t.d - t.b * t.c;
  if (det == 0) return t;
  CGAffineTransform r;
  r.a = t.d / det;
  r.b = -t.b / det;
  r.c = -t.c / det;
  r.d = t.a / det;
  // The translation is undone through the inverted matrix, so r.a to r.d must be set first. For
  // scale 2 and tx 10, r.a is 0.5 and r.tx is -5, which takes 16 back to 3.
  r.tx = -(t.tx * r.a + t.ty * r.c);
  r.ty = -(t.tx * r.b + t.ty * r.d);
  return r;
}

// The comparison is exact, so a transform that rounding has left slightly off identity does not
// pass.
bool CGAffineTransformIsIdentity(const CGAffineTransform& t) { return t == CGAffineTransformIdentity; }
bool CGAffineTransformEqualToTransform(const CGAffineTransform& a, const CGAffineTransform& b) { return a == b; }

CGPoint CGPointApplyAffineTransform(CGPoint p, const CGAffineTransform& t) {
  return {t.a * p.x + t.c * p.y + t.tx, t.b * p.x + t.d * p.y + t.ty};
}

// A size has no position, so tx and ty are left out; a mirroring transform can make the result
// negative.
CGSize CGSizeApplyAffineTransform(CGSize s, const CGAffineTransform& t) {
  return {t.a * s.width + t.c * s.height, t.b * s.width + t.d * s.height};
}

CGRect CGRectApplyAffineTransform(const CGRect& r, const CGAffineTransform& t) {
  CGRect s = CGRectStandardize(r);
  CGPoint pts[4] = {s.origin,
                    {s.origin.x + s.size.width, s.origin.y},
                    {s.origin.x, s.origin.y + s.size.height},
                    {s.origin.x + s.size.width, s.origin.y + s.size.height}};
  CGFloat minX = 0, minY = 0, maxX = 0, maxY = 0;
  for (int i = 0; i < 4; ++i) {
    CGPoint q = CGPointApplyAffineTransform(pts[i], t);
    // The first corner seeds all four limits; otherwise the initial zeros would pull the origin
    // into the box. All corners are needed because rotation can make any of them extreme: a
    // quarter turn of {{0, 0}, {10, 20}} gives about {{-20, 0}, {20, 10}}.
    if (i == 0 || q.x < minX) minX = q.x;
    if (i == 0 || q.y < minY) minY = q.y;
    if (i == 0 || q.x > maxX) maxX = q.x;
    if (i == 0 || q.y > maxY) maxY = q.y;
  }
  return CGRectMake(minX, minY, maxX - minX, maxY - minY);
}

// The result lies between -pi and pi. A positive uniform scale does not alter it, but a horizontal
// flip (a = -1, b = 0) reads as pi.
CGFloat CGAffineTransformGetRotation(const CGAffineTransform& t) { return std::atan2(t.b, t.a); }

std::string CGFloatDescription(CGFloat v) {
  if (v == 0) return "0";  // also -0
  if (!std::isfinite(v)) return std::isnan(v) ? "nan" : (v > 0 ? "inf" : "-inf");
  char buf[64];
  // The shortest fixed-point text that reads back the same value ("12.5", "320", "0.30000001"),
  // when it needs at most 17 decimals.
  if (std::fabs(v) < 1e15) {
    // A tiny value such as 1e-300 needs more characters than buf holds; to_chars then reports an
    // error and the %.17g form below takes over. It writes no terminator, hence the string built
    // from buf to end.
    const auto [end, error] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    if (error == std::errc()) {
      const char* dot = std::find(buf, end, '.');
      if (dot == end || end - dot - 1 <= 17) return std::string(buf, end);
    }
  }
  // Seventeen significant digits are enough for a double to read back unchanged, and the exponent
  // form keeps very large or tiny values short.
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

std::string CGFloatRoundedDescription(CGFloat v) {
  // From 1e15 up, three decimals carry no useful precision, and a huge value in %.3f would not fit
  // in buf.
  if (!std::isfinite(v) || std::fabs(v) >= 1e15) return CGFloatDescription(v);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  std::string text = buf;
  // The text has a decimal point at this stage, so stripping stops there and whole-number zeros
  // survive: "100.000" becomes "100." and then "100". Likewise -0.0004 goes through "-0.000" to
  // "-0", which is returned as "0".
  text.erase(text.find_last_not_of('0') + 1);
  if (text.back() == '.') text.pop_back();
  return text == "-0" ? "0" : text;
}

std::string CGPointRoundedDescription(CGPoint p) {
  return "{" + CGFloatRoundedDescription(p.x) + ", " + CGFloatRoundedDescription(p.y) + "}";
}

std::string CGSizeRoundedDescription(CGSize s) {
  return "{" + CGFloatRoundedDescription(s.width) + ", " + CGFloatRoundedDescription(s.height) + "}";
}

std::string CGAffineTransformRoundedDescription(const CGAffineTransform& t) {
  return "[" + CGFloatRoundedDescription(t.a) + ", " + CGFloatRoundedDescription(t.b) + ", " +
         CGFloatRoundedDescription(t.c) + ", " + CGFloatRoundedDescription(t.d) + ", " +
         CGFloatRoundedDescription(t.tx) + ", " + CGFloatRoundedDescription(t.ty) + "]";
}

std::string NSStringFromCGPoint(CGPoint p) { return "{" + CGFloatDescription(p.x) + ", " + CGFloatDescription(p.y) + "}"; }
std::string NSStringFromCGSize(CGSize s) {
  return "{" + CGFloatDescription(s.width) + ", " + CGFloatDescription(s.height) + "}";
}
std::string NSStringFromCGRect(const CGRect& r) {
  return "{" + NSStringFromCGPoint(r.origin) + ", " + NSStringFromCGSize(r.size) + "}";
}
std::string NSStringFromUIEdgeInsets(const UIEdgeInsets& i) {
  return "{" + CGFloatDescription(i.top) + ", " + CGFloatDescription(i.left) + ", " + CGFloatDescription(i.bottom) +
         ", " + CGFloatDescription(i.right) + "}";
}
std::string NSStringFromCGAffineTransform(const CGAffineTransform& t) {
  return "[" + CGFloatDescription(t.a) + ", " + CGFloatDescription(t.b) + ", " + CGFloatDescription(t.c) + ", " +
         CGFloatDescription(t.d) + ", " + CGFloatDescription(t.tx) + ", " + CGFloatDescription(t.ty) + "]";
}

CGSize CGSizeFromString(const std::string& text) {
  double w = 0, h = 0;
  char close = 0;
  int used = 0;
  // %n is not counted in sscanf's result, so 3 means both numbers and the closing character were
  // read and `used` is set. After the brace, spaces and tabs are accepted but other text is not.
  // The finite check is needed because %lf also reads "inf" and "nan". A caller cannot tell a
  // refused text from "{0, 0}".
  if (std::sscanf(text.c_str(), " {%lf , %lf %c%n", &w, &h, &close, &used) != 3 || close != '}' ||
      text.find_first_not_of(" \t", static_cast<std::size_t>(used)) != std::string::npos || !std::isfinite(w) ||
      !std::isfinite(h))
    return CGSizeZero;
  return {w, h};
}
