/*
 * Measures a label's text in its font with word wrapping and resizes the frame to the result,
 * leaving the origin alone. The extra point leaves room for the fractions that text measurement
 * gives.
 */
#include "foundation/UILabel+X.h"

#include <cmath>
#include <limits>

namespace UILabelX {

namespace {
constexpr double kLargestFloat = std::numeric_limits<float>::max();

CGSize measure(const UILabel& label, double maxWidth) {
  return NSStringDrawing::sizeWithFontConstrainedToSizeLineBreakMode(label.text(), label.font(),
                                                                     CGSizeMake(maxWidth, kLargestFloat),
                                                                     NSLineBreakByWordWrapping);
}
}  // namespace

void adjustsWidthToFitText(UILabel& label, float maxWidth) {
  CGRect f = label.frame();
  // A measured width of 52.7 becomes 52 + 1 = 53, a whole number that still holds the text.
  f.size.width = std::trunc(measure(label, maxWidth).width) + 1;
  label.setFrame(f);
}

void adjustsWidthToFitText(UILabel& label) { adjustsWidthToFitText(label, std::numeric_limits<float>::max()); }

void adjustsSizeToFitText(UILabel& label, float maxWidth) {
  const CGSize s = measure(label, maxWidth);
  CGRect f = label.frame();
  f.size = CGSizeMake(s.width + 1, s.height + 1);
  label.setFrame(f);
}

void adjustsHeightToFitText(UILabel& label) {
  CGRect f = label.frame();
  f.size.height = measure(label, kLargestFloat).height + 1;
  label.setFrame(f);
}

}  // namespace UILabelX
