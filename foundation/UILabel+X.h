#pragma once
// Fitting a label's frame to its text (nothing in the application calls these). The text is
// measured in the label's font within a constraint size, wrapping at the constraint's width;
// "the largest float" is the largest 32-bit float.
#include "platform/ui/UIKit.h"

namespace UILabelX {

// Measured within (maxWidth, the largest float): width = the measured width truncated, plus 1;
// origin and height kept.
void adjustsWidthToFitText(UILabel& label, float maxWidth);
void adjustsWidthToFitText(UILabel& label);
// Measured within (maxWidth, the largest float): size = measured size plus 1 each way; origin kept.
void adjustsSizeToFitText(UILabel& label, float maxWidth);
// Measured within (the largest float, the largest float): height = measured height plus 1.
void adjustsHeightToFitText(UILabel& label);

}  // namespace UILabelX
