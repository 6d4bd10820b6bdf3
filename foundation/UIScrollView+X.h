#pragma once
// Scrolling to the top (nothing in the application calls it).
#include "platform/ui/UIKit.h"

namespace UIScrollViewX {

// Scrolls the 1 × 1 rectangle at (0, 0) into view.
void scrollToTopAnimated(UIScrollView& view, bool animated);

}  // namespace UIScrollViewX
