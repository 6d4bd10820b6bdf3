#include "platform/ui/UITouch.h"

#include "platform/ui/UIView.h"

UITouch::UITouch(const std::shared_ptr<UIView>& view, CGPoint location, UITouchPhase phase)
    : view_(view), location_(location), phase_(phase) {}

void UITouch::moveTo(CGPoint location, UITouchPhase phase) {
  location_ = location;
  phase_ = phase;
}

CGPoint UITouch::locationInView(const UIView* view) const {
  auto own = view_.lock();
  if (!own) return location_;
  return own->convertPointToView(location_, view);
}
