/*
 * Brings the content's top-left corner into view by rectangle scrolling.
 */
#include "foundation/UIScrollView+X.h"

namespace UIScrollViewX {

void scrollToTopAnimated(UIScrollView& view, bool animated) { view.scrollRectToVisibleAnimated(CGRectMake(0, 0, 1, 1), animated); }

}  // namespace UIScrollViewX
