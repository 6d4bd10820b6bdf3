#pragma once
// A finger on the screen: a tap at a point, a swipe, a drag over time. This is what tests and
// tools press; the screen's touch delivery (platform/ui/UITouchDelivery.h) decides which view
// each touch reaches. A finger that moves takes time: `between` moves the clock for each short
// span the finger is on the glass (may be empty).
#include <functional>
#include <memory>

#include "platform/ui/UIGeometry.h"
#include "platform/ui/UIGestureRecognizer.h"
#include "platform/ui/UITouchDelivery.h"

class UIView;

namespace platform::ui {

// A tap of one finger at a screen point.
TapResult tapAtScreenPoint(CGPoint point);

// A swipe of one finger across the screen point: the swipe recognisers of that direction under
// the finger, the nearest first, after the swipe's short duration; else a quick drag a third of
// the screen that way. Answers what took it as a drag does: the first recogniser that recognised
// it (its view, `recognized`), else what the drag did; no view when nothing under the finger
// answers.
DragResult swipeAtScreenPoint(CGPoint point, UISwipeGestureRecognizerDirection direction,
                              const std::function<void(double)>& between = {});

// A finger put down at `from`, moved to `to` over `seconds` in small steps (`between` moves the
// clock before each) and lifted. Answers what the drag did (TouchDrag::liftAt): the view that
// followed the finger (a pan recogniser's view, a scroll view, or the view that got the raw
// touches; null when none did), and whether a recogniser or a control took it.
DragResult dragOnScreen(CGPoint from, CGPoint to, double seconds, const std::function<void(double)>& between = {});

}  // namespace platform::ui
