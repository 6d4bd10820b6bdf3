/*
 * Stores a touch's position in the coordinates of the view it began in, held weakly, converts it
 * on request, and builds events for aiming hit tests.
 */
#include "platform/ui/UITouch.h"

#include <utility>

#include "platform/ui/UIView.h"

UITouch::UITouch(const std::shared_ptr<UIView>& view, CGPoint location, UITouchPhase phase)
    : view_(view), location_(location), phase_(phase) {}

void UITouch::moveTo(CGPoint location, UITouchPhase phase) {
  location_ = location;
  phase_ = phase;
}

CGPoint UITouch::locationInView(const UIView* view) const {
  auto own = view_.lock();
  // Once the view is gone nothing can convert the point, so it is returned as stored.
  if (!own) return location_;
  return own->convertPointToView(location_, view);
}

std::shared_ptr<UIEvent> UIEvent::aimedAtRest(std::function<bool(const UIView&)> gone) {
  auto event = std::make_shared<UIEvent>();
  event->aimedAtRest_ = true;
  event->gone_ = std::move(gone);
  return event;
}
